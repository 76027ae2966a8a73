# One static library per subsystem folder; sources are every .cpp in the folder
# tree (tests, tools and benchmarks live elsewhere).
function(kd_add_subsystem_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# One GoogleTest executable per test source, labelled with its folder name.
# GL_TESTS names the test files that draw through the GL driver: they run
# without the leak check at exit, whose thread tracer can crash on the
# driver's worker threads while they wind down.
function(kd_add_test_dir label)
  cmake_parse_arguments(ARG "" "" "LIBS;GL_TESTS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  foreach(src ${srcs})
    get_filename_component(stem ${src} NAME_WE)
    set(target ${label}_${stem})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} kd_testsupport GTest::gtest GTest::gtest_main)
    set(env "")
    if(stem IN_LIST ARG_GL_TESTS)
      set(env ENVIRONMENT ASAN_OPTIONS=detect_leaks=0)
    endif()
    gtest_discover_tests(${target}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS ${label} ${env}
      DISCOVERY_TIMEOUT 30)
  endforeach()
endfunction()
