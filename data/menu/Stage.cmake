# The front screens' sample data (logos, title picture, opening movies,
# message tables and fonts, window skin, layout packs, the music pack),
# generated into the staging tree by mkmenu from data/menu/screens.txt and
# data/text/messages.txt.
set(_menu_root ${KD_STAGING_DIR})
set(_menu_outputs
    ${_menu_root}/data/menu/corplogo/ostrel.dds
    ${_menu_root}/data/menu/corplogo/pellwick.dds
    ${_menu_root}/data/menu/title/title_eng.dds
    ${_menu_root}/data/nostart.dds
    ${_menu_root}/data/cockpit/font_loc/tex.bin
    ${_menu_root}/data/cockpit/font_loc/font.dat
    ${_menu_root}/data/cockpit/font_loc/char.bin
    ${_menu_root}/data/common/window/window.bin
    ${_menu_root}/data/menu/menu_eng/auto_save.bin
    ${_menu_root}/data/menu/menu_eng/matching.bin
    ${_menu_root}/data/menu/menu_eng/mainmenu.bin
    ${_menu_root}/data/menu/menu_eng/option.bin
    ${_menu_root}/bgm.bin)
# The gallery: the sample comic pack, the 89 pictures and the rolls' name
# tables (its and the rolls' layouts are the arcade screens' kit's).
list(APPEND _menu_outputs ${_menu_root}/data/menu/menu_eng/koma_sample.bin)
foreach(_who yusya hero hime assassin souryo wizard dancer captain gunner dwarf dnight odile)
  list(APPEND _menu_outputs ${_menu_root}/data/menu/ending_eng/ending_${_who}.dds
       ${_menu_root}/data/menu/ending_eng/story_${_who}.dds)
endforeach()
foreach(_cg 00 02 03 04 10 11 12 13 14 15 16 17)
  list(APPEND _menu_outputs ${_menu_root}/data/story/cg_eng/cg_${_cg}.dds)
endforeach()
foreach(_n RANGE 0 52)
  if(_n LESS 10)
    set(_n 0${_n})
  endif()
  list(APPEND _menu_outputs ${_menu_root}/data/menu/cg_eng/etc_${_n}.dds)
endforeach()
foreach(_lang jpn eng ger fra ita spa kor)
  list(APPEND _menu_outputs ${_menu_root}/data/menu/ending_eng/message/message_${_lang}.bin
       ${_menu_root}/data/menu/ending_eng/message/font_${_lang}.dds
       ${_menu_root}/data/menu/ending_eng/message/font_${_lang}.abc)
endforeach()
foreach(_movie opening opening_eng opening_ger opening_fra opening_ita opening_spa)
  list(APPEND _menu_outputs ${_menu_root}/data/movie/${_movie}.wmv)
endforeach()
foreach(_lang jpn eng ger fra ita spa kor)
  foreach(_dir win_message message_loc)
    list(APPEND _menu_outputs
         ${_menu_root}/data/common/${_dir}/message_${_lang}.bin
         ${_menu_root}/data/common/${_dir}/font_${_lang}.dds
         ${_menu_root}/data/common/${_dir}/font_${_lang}.abc)
  endforeach()
  list(APPEND _menu_outputs ${_menu_root}/data/cockpit/message_loc/message_${_lang}.bin)
endforeach()
add_custom_command(
  OUTPUT ${_menu_outputs}
  COMMAND mkmenu ${_menu_root} ${CMAKE_CURRENT_LIST_DIR}/..
  DEPENDS mkmenu ${CMAKE_CURRENT_LIST_DIR}/screens.txt ${CMAKE_CURRENT_LIST_DIR}/../text/messages.txt
          ${CMAKE_CURRENT_LIST_DIR}/../text/messages_8bit.txt
          ${CMAKE_CURRENT_LIST_DIR}/layouts/auto_save.txt
          ${CMAKE_CURRENT_LIST_DIR}/layouts/matching.txt ${CMAKE_CURRENT_LIST_DIR}/../arcade/win_quotes.txt
  COMMENT "Writing the front screens' sample data"
  VERBATIM)
list(APPEND KD_STAGED_OUTPUTS ${_menu_outputs})
add_custom_target(menu_data DEPENDS ${_menu_outputs})
