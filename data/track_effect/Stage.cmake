# The weapon trails' texture pack, generated into data/track_effect of the
# staging tree.
set(_trail_dir ${KD_STAGING_DIR}/data/track_effect)
set(_trail_outputs ${_trail_dir}/track_effect.bin)
add_custom_command(
  OUTPUT ${_trail_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_trail_dir}
  COMMAND mktrails ${_trail_dir}
  DEPENDS mktrails
  COMMENT "Writing the trail texture pack"
  VERBATIM)
list(APPEND KD_STAGED_OUTPUTS ${_trail_outputs})
add_custom_target(trail_pack DEPENDS ${_trail_outputs})
