# The sample models, generated into data/models of the staging tree.
set(_models_dir ${KD_STAGING_DIR}/data/models)
set(_models_outputs
    ${_models_dir}/cube.nxb
    ${_models_dir}/bar.nxb
    ${_models_dir}/land.nxb
    ${_models_dir}/bend.nxa)
add_custom_command(
  OUTPUT ${_models_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_models_dir}
  COMMAND mkmodels ${_models_dir}
  DEPENDS mkmodels
  COMMENT "Writing the sample models"
  VERBATIM)
list(APPEND KD_STAGED_OUTPUTS ${_models_outputs})
add_custom_target(sample_models DEPENDS ${_models_outputs})
