# The sample effect sets (the common one, the sample fighter's and the
# fighters' projectile sets), under both data roots of the staging tree; their
# "script.bin" files pack the compiled effect scripts (data/actions/Stage.cmake).
set(_effect_outputs "")
foreach(_root effect effect_eng)
  foreach(_set common yusya gunner dancer captain ninja dwarf necro odile hero dnight assassin souryo wizard)
    foreach(_file base.bin script.bin 1p.bin 2p.bin 3p.bin 4p.bin 5p.bin 6p.bin 7p.bin)
      list(APPEND _effect_outputs ${KD_STAGING_DIR}/data/${_root}/${_set}/${_file})
    endforeach()
  endforeach()
endforeach()
add_custom_command(
  OUTPUT ${_effect_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KD_STAGING_DIR}/data
  COMMAND mkeffects ${KD_STAGING_DIR}/data ${KD_EFFECT_SCRIPT_DIR}
  DEPENDS mkeffects ${KD_EFFECT_SCRIPT_OUTPUTS}
  COMMENT "Writing the effect sets"
  VERBATIM)
list(APPEND KD_STAGED_OUTPUTS ${_effect_outputs})
add_custom_target(effect_sets DEPENDS ${_effect_outputs})
