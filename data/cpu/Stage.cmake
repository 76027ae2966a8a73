# The computer opponent's think files, one per character: each character's
# source includes the generic nodes and adds its own; generated into data/cpu
# of the staging tree.
set(_think_dir ${KD_STAGING_DIR}/data/cpu)
set(_think_outputs "")
foreach(_name yusya hime souryo wizard assassin gunner dancer captain ninja dwarf dnight necro odile hero last)
  set(_think_out ${_think_dir}/${_name}_think.bin)
  set(_think_src ${CMAKE_CURRENT_LIST_DIR}/${_name}.txt)
  add_custom_command(
    OUTPUT ${_think_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_think_dir}
    COMMAND mkthink ${_think_src} ${_think_out}
    DEPENDS mkthink ${_think_src} ${CMAKE_CURRENT_LIST_DIR}/generic.txt ${CMAKE_CURRENT_LIST_DIR}/motions214.txt
    COMMENT "Writing ${_name}_think.bin"
    VERBATIM)
  list(APPEND _think_outputs ${_think_out})
endforeach()
list(APPEND KD_STAGED_OUTPUTS ${_think_outputs})
add_custom_target(think_files DEPENDS ${_think_outputs})
