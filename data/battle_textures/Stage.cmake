# The combo counter's texture, generated into data/common of the staging
# tree.
set(_combo_dir ${KD_STAGING_DIR}/data/common)
set(_combo_outputs ${_combo_dir}/combocount.dds)
add_custom_command(
  OUTPUT ${_combo_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_combo_dir}
  COMMAND mkcombo ${_combo_dir}
  DEPENDS mkcombo
  COMMENT "Writing the combo counter texture"
  VERBATIM)
list(APPEND KD_STAGED_OUTPUTS ${_combo_outputs})
add_custom_target(battle_textures DEPENDS ${_combo_outputs})
