# The particle pack, generated into data/particle of the staging tree.
set(_particle_dir ${KD_STAGING_DIR}/data/particle)
set(_particle_outputs ${_particle_dir}/particle_pack.bin)
add_custom_command(
  OUTPUT ${_particle_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_particle_dir}
  COMMAND mkparticles ${_particle_dir}
  DEPENDS mkparticles
  COMMENT "Writing the particle pack"
  VERBATIM)
list(APPEND KD_STAGED_OUTPUTS ${_particle_outputs})
add_custom_target(particle_pack DEPENDS ${_particle_outputs})
