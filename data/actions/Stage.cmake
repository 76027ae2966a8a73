# Compiles the action-script corpus with the compiler library (through krtc)
# into the staging tree: actions/<path>.krt becomes data/<path>.kro. The
# fighters' scripts are generated and compiled by data/fighters/Stage.cmake
# (with the includes here). The sources are compiled from a copy in the
# build tree, so the compiler's side files never land among them. The
# effects' scripts (effect/<set folder>/) are compiled apart, into
# KD_EFFECT_SCRIPT_DIR, for the effect sets' "script.bin" files.
set(_krt_dir ${CMAKE_CURRENT_LIST_DIR})
set(_krt_work ${CMAKE_BINARY_DIR}/actions-src)
file(GLOB_RECURSE _krt_sources CONFIGURE_DEPENDS ${_krt_dir}/*.krt)
file(GLOB_RECURSE _krt_headers CONFIGURE_DEPENDS ${_krt_dir}/*.krh)
list(FILTER _krt_sources EXCLUDE REGEX "^${_krt_dir}/effect/")
set(_krt_outputs "")
foreach(_src ${_krt_sources})
  file(RELATIVE_PATH _rel ${_krt_dir} ${_src})
  string(REGEX REPLACE "\\.krt$" ".kro" _rel ${_rel})
  list(APPEND _krt_outputs ${KD_STAGING_DIR}/data/${_rel})
endforeach()
add_custom_command(
  OUTPUT ${_krt_outputs}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_krt_work}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${_krt_dir} ${_krt_work}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${_krt_work}/Stage.cmake
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_krt_work}/effect
  COMMAND krtc --tree ${_krt_work} ${KD_STAGING_DIR}/data
  DEPENDS krtc krtconv ${_krt_sources} ${_krt_headers}
  COMMENT "Compiling the action scripts"
  VERBATIM)
list(APPEND KD_STAGED_OUTPUTS ${_krt_outputs})
add_custom_target(action_scripts DEPENDS ${_krt_outputs})

# The effect scripts: effect/<folder>/<name>.krt becomes
# KD_EFFECT_SCRIPT_DIR/<folder>/<name>.kro, which mkeffects packs.
set(KD_EFFECT_SCRIPT_DIR ${CMAKE_BINARY_DIR}/effect-scripts CACHE INTERNAL "")
set(_fx_work ${CMAKE_BINARY_DIR}/effect-scripts-src)
file(GLOB_RECURSE _fx_sources CONFIGURE_DEPENDS ${_krt_dir}/effect/*.krt)
file(GLOB_RECURSE _fx_headers CONFIGURE_DEPENDS ${_krt_dir}/effect/*.krh)
set(KD_EFFECT_SCRIPT_OUTPUTS "")
foreach(_src ${_fx_sources})
  file(RELATIVE_PATH _rel ${_krt_dir}/effect ${_src})
  string(REGEX REPLACE "\\.krt$" ".kro" _rel ${_rel})
  list(APPEND KD_EFFECT_SCRIPT_OUTPUTS ${KD_EFFECT_SCRIPT_DIR}/${_rel})
endforeach()
add_custom_command(
  OUTPUT ${KD_EFFECT_SCRIPT_OUTPUTS}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_fx_work}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${_krt_dir}/effect ${_fx_work}
  COMMAND krtc --tree ${_fx_work} ${KD_EFFECT_SCRIPT_DIR}
  DEPENDS krtc krtconv ${_fx_sources} ${_fx_headers}
  COMMENT "Compiling the effect scripts"
  VERBATIM)
add_custom_target(effect_scripts DEPENDS ${KD_EFFECT_SCRIPT_OUTPUTS})
