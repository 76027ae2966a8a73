# The sample story: the common window files and the scripts, written into the
# staging tree by mkstory from data/story/scripts.
set(_story_root ${KD_STAGING_DIR})
set(_story_outputs
    ${_story_root}/data/story/common/mainwindow.evt
    ${_story_root}/data/story/common/namewindow.evt
    ${_story_root}/data/story/common/namewindow_eng.evt
    ${_story_root}/data/story/common/frameup.evt
    ${_story_root}/data/story/common/framebtm.evt
    ${_story_root}/data/story/common/pageicon.bin
    ${_story_root}/data/story/common/mapicon.bin
    ${_story_root}/data/story/script/script_lib.bin
    ${_story_root}/data/story/script/yusya.lua
    ${_story_root}/data/story/se/story_se.bin
    ${_story_root}/data/story/voice/yu/m00a.bin
    ${_story_root}/data/story/voice/yu/m00b.bin
    ${_story_root}/data/story/bustup/yusya.bin)
foreach(_lang jpn eng ger fra ita spa kor)
  list(APPEND _story_outputs ${_story_root}/data/story/font/yu_message_${_lang}.bin
       ${_story_root}/data/story/font/font_${_lang}.dds ${_story_root}/data/story/font/font_${_lang}.abc)
endforeach()
add_custom_command(
  OUTPUT ${_story_outputs}
  COMMAND mkstory ${_story_root} ${CMAKE_CURRENT_LIST_DIR}/scripts
  DEPENDS mkstory ${CMAKE_CURRENT_LIST_DIR}/scripts/script_lib.lua ${CMAKE_CURRENT_LIST_DIR}/scripts/yusya.lua
  COMMENT "Writing the sample story"
  VERBATIM)
list(APPEND KD_STAGED_OUTPUTS ${_story_outputs})
add_custom_target(story_data DEPENDS ${_story_outputs})

