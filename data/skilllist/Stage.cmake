# The move-list folders of every language: the header strip and the 15
# pages, generated into data/common/skilllist* of the staging tree.
set(_skill_outputs "")
foreach(_suffix "" _eng _ger _fra _ita _spa)
  foreach(_file header yu hi so wi as gu da ca ni dw_x dn ne od hr la)
    list(APPEND _skill_outputs ${KD_STAGING_DIR}/data/common/skilllist${_suffix}/${_file}.dds)
  endforeach()
endforeach()
add_custom_command(
  OUTPUT ${_skill_outputs}
  COMMAND mkskilllist ${KD_STAGING_DIR} ${CMAKE_CURRENT_LIST_DIR}/moves.txt
  DEPENDS mkskilllist ${CMAKE_CURRENT_LIST_DIR}/moves.txt
  COMMENT "Writing the move-list pages"
  VERBATIM)
list(APPEND KD_STAGED_OUTPUTS ${_skill_outputs})
add_custom_target(skilllist_data DEPENDS ${_skill_outputs})
