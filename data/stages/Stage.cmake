# The twelve sample stages: the stage and object scripts compiled with the
# compiler library (through krtc) into the build tree, then packed with the
# models by mkstage into data/bg of the staging tree.
set(_stage_src ${CMAKE_CURRENT_LIST_DIR}/scripts)
set(_stage_work ${CMAKE_BINARY_DIR}/stage-scripts-src)
set(_stage_kro ${CMAKE_BINARY_DIR}/stage-scripts)
set(_stage_dir ${KD_STAGING_DIR}/data/bg)
file(GLOB_RECURSE _stage_sources CONFIGURE_DEPENDS ${_stage_src}/*.krt ${_stage_src}/*.krh)
set(_stage_outputs "")
foreach(_name planet town church oriental desert forest ship water dwarf darkness midtown sunset)
  list(APPEND _stage_outputs ${_stage_dir}/${_name}.bin)
endforeach()
add_custom_command(
  OUTPUT ${_stage_outputs}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_stage_work} ${_stage_kro}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${_stage_src} ${_stage_work}
  COMMAND krtc --tree ${_stage_work} ${_stage_kro}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_stage_dir}
  COMMAND mkstage ${_stage_kro} ${_stage_dir}
  DEPENDS krtc krtconv mkstage ${_stage_sources}
  COMMENT "Writing the sample stages"
  VERBATIM)
list(APPEND KD_STAGED_OUTPUTS ${_stage_outputs})
add_custom_target(sample_stages DEPENDS ${_stage_outputs})
