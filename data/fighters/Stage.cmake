# The sample fighter's model (one per colour variant), motion pack and sound
# banks, generated into the staging tree where the fighter's resource loader
# looks.
set(_fighter_dir ${KD_STAGING_DIR}/data/chara/yusya)
set(_fighter_outputs ${_fighter_dir}/motion/mot.bin)
foreach(_bank 00 01 02 03)
  list(APPEND _fighter_outputs ${_fighter_dir}/script/${_bank}.bin)
endforeach()
foreach(_variant 1 2 3 4 5 6 7)
  list(APPEND _fighter_outputs ${_fighter_dir}/model/p${_variant}/yusya.nxb)
endforeach()
add_custom_command(
  OUTPUT ${_fighter_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KD_STAGING_DIR}
  COMMAND mkfighter ${KD_STAGING_DIR}
  DEPENDS mkfighter
  COMMENT "Writing the sample fighter"
  VERBATIM)
list(APPEND KD_STAGED_OUTPUTS ${_fighter_outputs})
add_custom_target(sample_fighter_data DEPENDS ${_fighter_outputs})
