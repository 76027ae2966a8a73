# The fighter effect's palette maps, generated into data/common of the staging tree.
set(_palettes_dir ${KD_STAGING_DIR}/data/common)
set(_palettes_outputs ${_palettes_dir}/paletteanime.dds ${_palettes_dir}/afterimage.dds)
add_custom_command(
  OUTPUT ${_palettes_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_palettes_dir}
  COMMAND mkpalettes ${_palettes_dir}
  DEPENDS mkpalettes
  COMMENT "Writing the fighter palette maps"
  VERBATIM)
list(APPEND KD_STAGED_OUTPUTS ${_palettes_outputs})
add_custom_target(palette_textures DEPENDS ${_palettes_outputs})
