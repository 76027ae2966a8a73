# The battle HUD's texture packs, generated into data/cockpit of the staging
# tree.
set(_hud_dir ${KD_STAGING_DIR}/data/cockpit)
set(_hud_outputs ${_hud_dir}/res_gauge.bin ${_hud_dir}/res_gauge_nameplate_eng.bin)
add_custom_command(
  OUTPUT ${_hud_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_hud_dir}
  COMMAND mkhud ${_hud_dir}
  DEPENDS mkhud
  COMMENT "Writing the HUD textures"
  VERBATIM)
list(APPEND KD_STAGED_OUTPUTS ${_hud_outputs})
add_custom_target(hud_textures DEPENDS ${_hud_outputs})
