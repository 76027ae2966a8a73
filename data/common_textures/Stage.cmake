# The post effects' three textures, generated into data/common of the
# staging tree.
set(_distortion_dir ${KD_STAGING_DIR}/data/common)
set(_distortion_outputs
    ${_distortion_dir}/firedistortion.dds
    ${_distortion_dir}/firebase.dds
    ${_distortion_dir}/flame.dds)
add_custom_command(
  OUTPUT ${_distortion_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_distortion_dir}
  COMMAND mkdistortion ${_distortion_dir}
  DEPENDS mkdistortion
  COMMENT "Writing the distortion textures"
  VERBATIM)
list(APPEND KD_STAGED_OUTPUTS ${_distortion_outputs})
add_custom_target(distortion_textures DEPENDS ${_distortion_outputs})
