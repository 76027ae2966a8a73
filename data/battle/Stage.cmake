# The battle's sample data: camera motions, button icons and the common sound
# bank, the speed-line background, the blur field, the training key icons and
# the after-image ribbons' textures (mkbattle).
set(_battle_outputs
    ${KD_STAGING_DIR}/data/camera.bin
    ${KD_STAGING_DIR}/data/common/button.dds
    ${KD_STAGING_DIR}/data/common/secmn.bin
    ${KD_STAGING_DIR}/data/common/gyunbg/gyunbg.nxb
    ${KD_STAGING_DIR}/data/common/blur.dds
    ${KD_STAGING_DIR}/data/common/trkey.dds
    ${KD_STAGING_DIR}/data/common/zanzotex.bin)
add_custom_command(
  OUTPUT ${_battle_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KD_STAGING_DIR}
  COMMAND mkbattle ${KD_STAGING_DIR}
  DEPENDS mkbattle
  COMMENT "Writing the battle's sample data"
  VERBATIM)
list(APPEND KD_STAGED_OUTPUTS ${_battle_outputs})
