# The flame aura's textures, generated into data/common of the staging tree.
set(_flame_dir ${KD_STAGING_DIR}/data/common)
set(_flame_outputs ${_flame_dir}/dnfire.dds ${_flame_dir}/dnfiregrd.dds ${_flame_dir}/heatnoise.dds)
add_custom_command(
  OUTPUT ${_flame_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_flame_dir}
  COMMAND mkflame ${_flame_dir}
  DEPENDS mkflame
  COMMENT "Writing the flame aura textures"
  VERBATIM)
list(APPEND KD_STAGED_OUTPUTS ${_flame_outputs})
add_custom_target(flame_textures DEPENDS ${_flame_outputs})
