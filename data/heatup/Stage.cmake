# The heat-up aura's texture, generated into data/common of the staging tree.
set(_heatup_dir ${KD_STAGING_DIR}/data/common)
set(_heatup_outputs ${_heatup_dir}/heatupaura.dds)
add_custom_command(
  OUTPUT ${_heatup_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_heatup_dir}
  COMMAND mkheatup ${_heatup_dir}
  DEPENDS mkheatup
  COMMENT "Writing the heat-up aura texture"
  VERBATIM)
list(APPEND KD_STAGED_OUTPUTS ${_heatup_outputs})
add_custom_target(heatup_texture DEPENDS ${_heatup_outputs})
