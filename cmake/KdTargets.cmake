# A library compiles with the standard headers most of its sources include
# precompiled, once per library (a shared one would need every library's
# flags and definitions to be the same).
function(kd_use_lib_pch target)
  target_precompile_headers(${target} PRIVATE
    <algorithm> <array> <cmath> <cstdint> <cstring> <functional> <map> <memory> <mutex>
    <optional> <string> <string_view> <unordered_map> <vector>)
endfunction()

# The sanitizer, thread-checking and fuzz builds compile a library's (and a
# test folder's) sources in batches of KD_UNITY_BATCH_SIZE, each batch one
# compile (CMake's unity build): the project's headers are parsed, and their
# inline code generated and instrumented, once a batch instead of once a
# source, a large part of CI's cold builds. A source that cannot share a batch (its
# file-local names clash with another's, it defines macros for the rest of
# the file) is listed in cmake/KdUnitySkips.cmake and compiles alone.
if(KD_SANITIZE OR KD_TSAN OR KD_BUILD_FUZZ)
  set(kd_unity_default ON)
else()
  set(kd_unity_default OFF)
endif()
option(KD_UNITY_BUILD "Compile the libraries' sources in batches" ${kd_unity_default})
set(KD_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of a unity build")
# gcc takes a batched source for a header, whose classes must not hold
# types of an unnamed namespace; in a source of its own such a class is
# fine, and the unbatched default build still checks the headers.
if(KD_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-subobject-linkage)
endif()

function(kd_unity target)
  if(KD_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${KD_UNITY_BATCH_SIZE})
  endif()
endfunction()

# kd_unity_skip(<target> <source>...): the sources (relative to the calling
# folder) compile on their own in a unity build. The list is
# cmake/KdUnitySkips.cmake, read once every target exists.
function(kd_unity_skip target)
  if(KD_UNITY_BUILD AND TARGET ${target})
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# One library per subsystem folder (static, or shared with KD_SHARED_LIBS); sources are every .cpp in the folder
# tree (tests, tools and benchmarks live elsewhere).
function(kd_add_subsystem_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} ${KD_LIB_KIND} ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  kd_use_lib_pch(${name})
  kd_unity(${name})
endfunction()

# A test program compiles with the precompiled headers of tests/CMakeLists.txt.
function(kd_use_test_pch target)
  if(TARGET kd_testpch)
    # The header was compiled at the test programs' level of optimisation.
    target_compile_options(${target} PRIVATE ${KD_TEST_OPTIMIZE})
    target_precompile_headers(${target} REUSE_FROM kd_testpch)
    if(KD_TEST_LAUNCHER)
      set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${KD_TEST_LAUNCHER}")
    endif()
  endif()
endfunction()

# The compile settings of a test folder's object library.
function(kd_test_unit_setup unit no_pch)
  target_link_libraries(${unit} PRIVATE ${ARGN} kd_testsupport GTest::gtest)
  if(NOT no_pch)
    # Compiled as a program's code (-fPIE, not a library's -fPIC), the
    # objects match the shared precompiled headers.
    set_target_properties(${unit} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${unit} PRIVATE -fPIE)
    kd_use_test_pch(${unit})
  else()
    target_compile_options(${unit} PRIVATE ${KD_TEST_OPTIMIZE})
  endif()
endfunction()

# Run at the end of a test folder's CMakeLists.txt (unity builds): units
# that the folder's lines left alike (the same definitions, options, include
# folders, libraries and dependencies, often none added) have their sources
# compiled in batches, in <program>_batch<n> with those settings; such a
# unit keeps only a header (an object library needs a source). A unit unlike
# every other, or a source with properties of its own, compiles as before.
function(kd_finish_test_dir program)
  get_target_property(units ${program} KD_UNITS)
  set(props COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES LINK_LIBRARIES MANUALLY_ADDED_DEPENDENCIES)
  set(keys "")
  set(n 0)
  while(units)
    list(POP_FRONT units unit src)
    set(alone FALSE)
    foreach(prop COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES OBJECT_DEPENDS)
      get_source_file_property(value ${src} ${prop})
      if(value)
        set(alone TRUE)
      endif()
    endforeach()
    if(alone)
      target_sources(${unit} PRIVATE ${src})
      continue()
    endif()
    set(key "")
    foreach(prop ${props})
      get_target_property(value ${unit} ${prop})
      string(APPEND key "${prop}=${value};")
    endforeach()
    string(MD5 key "${key}")
    if(NOT DEFINED group_${key})
      list(APPEND keys ${key})
      set(first_${key} ${unit})
    endif()
    list(APPEND group_${key} ${unit} ${src})
  endwhile()
  foreach(key ${keys})
    set(members ${group_${key}})
    list(LENGTH members length)
    if(length LESS 4)
      list(GET members 0 unit)
      list(GET members 1 src)
      target_sources(${unit} PRIVATE ${src})
      continue()
    endif()
    set(batch ${program}_batch${n})
    math(EXPR n "${n} + 1")
    add_library(${batch} OBJECT)
    set(first ${first_${key}})
    foreach(prop COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES LINK_LIBRARIES)
      get_target_property(value ${first} ${prop})
      if(value)
        set_property(TARGET ${batch} PROPERTY ${prop} "${value}")
      endif()
    endforeach()
    get_target_property(deps ${first} MANUALLY_ADDED_DEPENDENCIES)
    if(deps)
      add_dependencies(${batch} ${deps})
    endif()
    set_target_properties(${batch} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    kd_use_test_pch(${batch})
    kd_unity(${batch})
    while(members)
      list(POP_FRONT members unit src)
      target_sources(${batch} PRIVATE ${src})
      target_sources(${unit} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/TestSupport.h)
    endwhile()
    target_link_libraries(${program} PRIVATE ${batch})
  endforeach()
endfunction()

# One GoogleTest program per test folder, "<folder>_tests", its tests
# labelled with the folder's label: each program links the whole static
# library stack, so one link and one test listing serve the folder instead
# of one per source. Each test_*.cpp compiles as an object library named
# <label>_<stem>, so a folder can still give one source its own definitions,
# include folders, libraries or dependencies (what a source links, the
# program links). In a unity build the sources of units left alike compile
# in batches (kd_finish_test_dir). ctest still runs every test case in a
# process of its own.
# Tests that open a GL window need nothing here: the window check runs the
# leak check before the driver starts its threads and skips it at exit (see
# platform/sdl/Window.cpp). GL_TESTS, which once listed them, is still
# accepted and has no effect. NO_PCH: the folder's libraries change the code
# model (Qt's -fPIC), so the shared precompiled headers cannot serve it.
function(kd_add_test_dir label)
  cmake_parse_arguments(ARG "NO_PCH" "" "LIBS;GL_TESTS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  if(NOT srcs)
    return()
  endif()
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(program ${folder}_tests)
  add_executable(${program})
  target_link_libraries(${program} PRIVATE ${ARG_LIBS} kd_testsupport GTest::gtest GTest::gtest_main)
  set(units "")
  foreach(src ${srcs})
    get_filename_component(stem ${src} NAME_WE)
    set(unit ${label}_${stem})
    # The source joins its unit or the folder's batch at the folder's end.
    add_library(${unit} OBJECT)
    kd_test_unit_setup(${unit} ${ARG_NO_PCH} ${ARG_LIBS})
    target_link_libraries(${program} PRIVATE ${unit})
    list(APPEND units ${unit} ${src})
  endforeach()
  if(KD_UNITY_BUILD AND NOT ARG_NO_PCH)
    # Units left alike by the folder's lines compile in batches.
    set_property(TARGET ${program} PROPERTY KD_UNITS "${units}")
    cmake_language(EVAL CODE "cmake_language(DEFER CALL kd_finish_test_dir [[${program}]])")
  else()
    while(units)
      list(POP_FRONT units unit src)
      target_sources(${unit} PRIVATE ${src})
    endwhile()
  endif()
  if(NOT ARG_NO_PCH)
    # A position-dependent program starts without applying the 1.5 million
    # relative relocations a sanitizer build's image holds, and is a third
    # smaller. (Qt folders keep the default.)
    target_link_options(${program} PRIVATE -no-pie)
  endif()
  # Listing the tests is quick, but a busy machine can stall a starting
  # sanitizer program for many seconds.
  gtest_discover_tests(${program}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS ${label}
    DISCOVERY_TIMEOUT 120)
endfunction()
