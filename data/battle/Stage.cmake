# The battle's sample data: camera motions, button icons and the common sound
# bank (mkbattle), and the sample fighter's files staged again under the name
# of every character the attract demo may pick, so each of them has a fighter
# until its own class exists.
set(_battle_outputs
    ${KD_STAGING_DIR}/data/camera.bin
    ${KD_STAGING_DIR}/data/common/button.dds
    ${KD_STAGING_DIR}/data/common/secmn.bin)
add_custom_command(
  OUTPUT ${_battle_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KD_STAGING_DIR}
  COMMAND mkbattle ${KD_STAGING_DIR}
  DEPENDS mkbattle
  COMMENT "Writing the battle's sample data"
  VERBATIM)
list(APPEND KD_STAGED_OUTPUTS ${_battle_outputs})

# Character folder and file base of the demo characters but the sample's own.
set(_demo_characters hime souryo wizard assassin gunner dancer captain dwarf dnight odile hero)
set(_sample ${KD_STAGING_DIR}/data/chara/yusya)
set(_sample_files motion/mot.bin script/00.bin script/01.bin script/02.bin script/03.bin script/yusya.kro)
foreach(_variant 1 2 3 4 5 6 7)
  list(APPEND _sample_files model/p${_variant}/yusya.nxb)
endforeach()
set(_sample_inputs "")
foreach(_file ${_sample_files})
  list(APPEND _sample_inputs ${_sample}/${_file})
endforeach()
set(_copies "")
foreach(_name ${_demo_characters})
  foreach(_file ${_sample_files})
    string(REPLACE "yusya" "${_name}" _renamed "${_file}")
    list(APPEND _copies ${KD_STAGING_DIR}/data/chara/${_name}/${_renamed})
  endforeach()
endforeach()
add_custom_command(
  OUTPUT ${_copies}
  COMMAND ${CMAKE_COMMAND} -DSAMPLE=${_sample} -DSTAGING=${KD_STAGING_DIR} "-DNAMES=${_demo_characters}"
          "-DFILES=${_sample_files}" -P ${CMAKE_CURRENT_LIST_DIR}/CopyFighter.cmake
  DEPENDS ${_sample_inputs} ${CMAKE_CURRENT_LIST_DIR}/CopyFighter.cmake
  COMMENT "Staging the sample fighter for the demo characters"
  VERBATIM)
list(APPEND KD_STAGED_OUTPUTS ${_copies})
