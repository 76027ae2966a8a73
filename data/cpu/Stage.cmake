# The computer opponent's think files, one per character, all from the one
# generic source, generated into data/cpu of the staging tree.
set(_think_dir ${KD_STAGING_DIR}/data/cpu)
set(_think_source ${CMAKE_CURRENT_LIST_DIR}/generic.txt)
set(_think_outputs "")
foreach(_name yusya hime souryo wizard assassin gunner dancer captain ninja dwarf dnight necro odile hero last)
  list(APPEND _think_outputs ${_think_dir}/${_name}_think.bin)
endforeach()
add_custom_command(
  OUTPUT ${_think_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_think_dir}
  COMMAND mkthink ${_think_source} ${_think_outputs}
  DEPENDS mkthink ${_think_source}
  COMMENT "Writing the think files"
  VERBATIM)
list(APPEND KD_STAGED_OUTPUTS ${_think_outputs})
add_custom_target(think_files DEPENDS ${_think_outputs})
