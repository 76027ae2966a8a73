# The arcade run's screens (layout packs of the introductions, intermission,
# win comment, continue, game over, new challenger, ending, ranking show and
# results, the comic and the notice),
# generated into the staging tree by mkarcade from data/arcade/screens.txt.
set(_arcade_root ${KD_STAGING_DIR})
set(_arcade_outputs ${_arcade_root}/data/menu/notice/notice.dds ${_arcade_root}/data/common/bg_select/bg_select.bin
    ${_arcade_root}/data/menu/ending/ending_comic.bin)
# The screens with words in their pictures, in every language's folder.
set(_arcade_words "")
foreach(_lang jpn eng ger fra ita spa kor)
  foreach(_name chara_select chara_intro stage_intro inter_mission win_comment continue game_over new_challenger ending
                ranking gallery story_ending arcade_ending result)
    list(APPEND _arcade_outputs ${_arcade_root}/data/menu/menu_${_lang}/${_name}.bin)
  endforeach()
  if(NOT _lang STREQUAL "eng")
    list(APPEND _arcade_words ${CMAKE_CURRENT_LIST_DIR}/screens_${_lang}.txt)
    list(APPEND _arcade_outputs ${_arcade_root}/data/common/bg_select/bg_select_${_lang}.bin
         ${_arcade_root}/data/menu/ending/ending_comic_${_lang}.bin ${_arcade_root}/data/menu/notice/notice_${_lang}.dds)
  endif()
endforeach()
add_custom_command(
  OUTPUT ${_arcade_outputs}
  COMMAND mkarcade ${_arcade_root} ${CMAKE_CURRENT_LIST_DIR}/..
  DEPENDS mkarcade ${CMAKE_CURRENT_LIST_DIR}/screens.txt ${_arcade_words}
  COMMENT "Writing the arcade screens' sample data"
  VERBATIM)
list(APPEND KD_STAGED_OUTPUTS ${_arcade_outputs})
add_custom_target(arcade_data DEPENDS ${_arcade_outputs})
