# Every character's model (one per colour variant), motion pack and sound
# banks, and its action script: mkfighter writes the files into the staging
# tree where the fighter's resource loader looks and the scripts' generated
# sources (from the class tables here) into a source tree of the build,
# which krtc compiles into the staging tree.
set(_tables_dir ${CMAKE_CURRENT_LIST_DIR})
set(_script_src ${CMAKE_BINARY_DIR}/fighter-src)
set(_actions_include ${PROJECT_SOURCE_DIR}/data/actions/include)
file(GLOB _tables CONFIGURE_DEPENDS ${_tables_dir}/*.txt)
file(GLOB _includes CONFIGURE_DEPENDS ${_actions_include}/*.krh)

set(_characters yusya hime souryo wizard assassin gunner dancer captain ninja dwarf dnight necro odile hero)
set(_fighter_outputs "")
set(_script_outputs "")
foreach(_name ${_characters})
  set(_dir ${KD_STAGING_DIR}/data/chara/${_name})
  list(APPEND _fighter_outputs ${_dir}/motion/mot.bin)
  foreach(_bank 00 01 02 03)
    list(APPEND _fighter_outputs ${_dir}/script/${_bank}.bin)
  endforeach()
  foreach(_variant 1 2 3 4 5 6 7)
    list(APPEND _fighter_outputs ${_dir}/model/p${_variant}/${_name}.nxb)
    foreach(_face face.bin facevmap.bin face.fct)
      list(APPEND _fighter_outputs ${_dir}/model/p${_variant}/face/${_face})
    endforeach()
  endforeach()
  list(APPEND _script_outputs ${_dir}/script/${_name}.kro)
endforeach()
# The final boss: the dark knight's folder, its own model and script.
list(APPEND _fighter_outputs ${KD_STAGING_DIR}/data/chara/dnight/model/boss/boss.nxb)
foreach(_face face.bin facevmap.bin face.fct)
  list(APPEND _fighter_outputs ${KD_STAGING_DIR}/data/chara/dnight/model/boss/face/${_face})
endforeach()
list(APPEND _script_outputs ${KD_STAGING_DIR}/data/chara/dnight/script/boss.kro)
# The necromancer's companion.
set(_dog ${KD_STAGING_DIR}/data/chara/necro/dog)
list(APPEND _fighter_outputs ${_dog}/motion/mot.bin)
foreach(_variant 1 2 3 4 5 6 7)
  list(APPEND _fighter_outputs ${_dog}/model/p${_variant}/dog.nxb)
  foreach(_face face.bin facevmap.bin face.fct)
    list(APPEND _fighter_outputs ${_dog}/model/p${_variant}/face/${_face})
  endforeach()
endforeach()
list(APPEND _script_outputs ${_dog}/script/dog.kro)

add_custom_command(
  OUTPUT ${_fighter_outputs} ${_script_outputs}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_script_src}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KD_STAGING_DIR} ${_script_src}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${_actions_include} ${_script_src}/include
  COMMAND mkfighter ${KD_STAGING_DIR} ${_tables_dir} ${_script_src}
  COMMAND krtc --tree ${_script_src} ${KD_STAGING_DIR}/data
  DEPENDS mkfighter krtc krtconv ${_tables} ${_includes}
  COMMENT "Writing the fighters and compiling their scripts"
  VERBATIM)
list(APPEND KD_STAGED_OUTPUTS ${_fighter_outputs} ${_script_outputs})
add_custom_target(sample_fighter_data DEPENDS ${_fighter_outputs} ${_script_outputs})
