# Writes the link graph of the project's own targets, one "target dependency"
# line per direct link, to ${CMAKE_BINARY_DIR}/link_graph.txt once every
# folder has been read, and "target archive" for every static library (and
# every shared one of the stack, KD_SHARED_LIBS) to
# ${CMAKE_BINARY_DIR}/link_libraries.txt. tests/link_graph checks the graph
# for cycles and the archives' symbols against it.
function(kd_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    kd_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(kd_write_link_graph)
  kd_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(lines "")
  set(archives "")
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(dir ${t} SOURCE_DIR)
    if(type STREQUAL "STATIC_LIBRARY" OR
       (KD_SHARED_LIBS AND type STREQUAL "SHARED_LIBRARY" AND NOT dir MATCHES "^${PROJECT_SOURCE_DIR}/tests(/|$)"))
      string(APPEND archives "${t} $<TARGET_FILE:${t}>\n")
    endif()
    get_target_property(libs ${t} LINK_LIBRARIES)
    get_target_property(ilibs ${t} INTERFACE_LINK_LIBRARIES)
    foreach(lib ${libs} ${ilibs})
      if(lib AND TARGET ${lib} AND lib IN_LIST targets)
        string(APPEND lines "${t} ${lib}\n")
      endif()
    endforeach()
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/link_graph.txt "${lines}")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/link_libraries.txt CONTENT "${archives}")
endfunction()

cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kd_write_link_graph)
