# Build helpers shared by every room.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

find_program(CORV_CCACHE ccache)
if(CORV_CCACHE)
  # pch_defines/time_macros: the shared wx precompiled header is still cached.
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CORV_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CORV_CCACHE})
endif()

# Linking: lld, where installed, links a window test in about a quarter of the processor time of the default
# linker (the tree links some two hundred programs against the same static libraries).
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld CORV_HAVE_LLD)
if(CORV_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Unity builds: each target compiles its sources in batches, one translation unit per batch, so the headers, the
# templates they instantiate (std::regex, the standard containers, wx) and the precompiled header are read once
# per batch instead of once per file; the libraries compile in about half the processor time. For editing one
# file at a time, configure with -DCORV_UNITY_BUILD=OFF. Helpers with internal linkage therefore carry names of
# their own within a target, or the target keeps one unit per file (UNITY_BUILD OFF).
option(CORV_UNITY_BUILD "Compile each target's sources in batches" ON)
set(CMAKE_UNITY_BUILD ${CORV_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)

# First display number of the window tests; two build trees that run their tests at once on one machine
# each take a range of their own.
set(CORV_XVFB_DISPLAY_BASE 120 CACHE STRING "First virtual display number of the window tests")

# Adds each listed sub-folder that has a CMakeLists.txt, in the order given.
macro(corv_add_rooms)
  foreach(_room ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_room}/CMakeLists.txt)
      add_subdirectory(${_room})
    endif()
  endforeach()
endmacro()

# wxWidgets as one interface target (corv::wx), with a precompiled <wx/wx.h> that every
# wx library and test reuses: a wx translation unit costs seconds without it.
if(CORV_WITH_GUI)
  find_package(wxWidgets REQUIRED COMPONENTS stc webview aui html xml adv core base)
  add_library(corv_wx INTERFACE)
  add_library(corv::wx ALIAS corv_wx)
  target_include_directories(corv_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(corv_wx INTERFACE ${wxWidgets_DEFINITIONS})
  separate_arguments(_corv_wx_flags UNIX_COMMAND "${wxWidgets_CXX_FLAGS}")
  target_compile_options(corv_wx INTERFACE ${_corv_wx_flags})
  target_link_libraries(corv_wx INTERFACE ${wxWidgets_LIBRARIES})

  add_library(corv_wx_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/wx_pch.cpp)
  target_link_libraries(corv_wx_pch PUBLIC corv_wx)
  target_precompile_headers(corv_wx_pch PRIVATE <wx/wx.h>)
endif()

# Makes a target a wx target and lets it reuse the shared precompiled header.
function(corv_use_wx target)
  target_link_libraries(${target} PUBLIC corv_wx)
  target_precompile_headers(${target} REUSE_FROM corv_wx_pch)
endfunction()

# Test programs. Their own code is mostly GoogleTest's macros and waits: -O1 compiles it in about two thirds of
# -O3's time and checks the same; the code under test keeps the tree's flags. GCC's flow-based bounds and
# initialisation warnings depend on the optimiser's inlining and at -O1 report the standard library's string
# copies inside test bodies; in test code they stay warnings. The GoogleTest headers cost a test source seconds
# of its own, so they are precompiled once with the test flags, together with <wx/wx.h> for the window tests
# (each kind of test reuses one header; a target's extra definitions do not touch these headers).
set(CORV_TEST_COMPILE_OPTIONS $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O1>)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND CORV_TEST_COMPILE_OPTIONS -Wno-error=array-bounds -Wno-error=stringop-overflow
       -Wno-error=stringop-overread -Wno-error=maybe-uninitialized)
endif()
set(_corv_test_headers <gtest/gtest.h> <gmock/gmock.h> <algorithm> <chrono> <filesystem> <fstream> <functional>
    <map> <memory> <mutex> <string> <thread> <vector>)
add_library(corv_test_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/test_pch.cpp)
target_link_libraries(corv_test_pch PUBLIC GTest::gtest GTest::gmock Threads::Threads)
target_compile_options(corv_test_pch PRIVATE ${CORV_TEST_COMPILE_OPTIONS})
target_precompile_headers(corv_test_pch PRIVATE ${_corv_test_headers})
if(CORV_WITH_GUI)
  add_library(corv_wx_test_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/test_pch.cpp)
  target_link_libraries(corv_wx_test_pch PUBLIC corv_wx GTest::gtest GTest::gmock Threads::Threads)
  target_compile_options(corv_wx_test_pch PRIVATE ${CORV_TEST_COMPILE_OPTIONS})
  target_precompile_headers(corv_wx_test_pch PRIVATE <wx/wx.h> ${_corv_test_headers})
endif()

# corv_add_test(<name> LABELS <label>... SOURCES <file>... [LIBS <lib>...] [WX] [NO_MAIN] [TIMEOUT <s>]
#               [UMOCKDEV] [SCREEN_FILE] [WRAPPER <cmd>...] [ARGS <arg>...] [GROUP <program> [PROGRAM_DIR <dir>]])
# One GoogleTest executable registered as one CTest test. WX tests link the window-test support and run on a
# virtual display of their own unless a WRAPPER is given; with SCREEN_FILE that display keeps its screen in a
# file, where the screenshots are read (CORV_XVFB_FBDIR). UMOCKDEV links umockdev and runs the test under
# umockdev-wrapper (inside its display for a WX test): the machine's devices are the ones the test records.
# WRAPPER runs the binary through a command of its own (dbus-run-session --).
#
# GROUP puts the sources into a test program shared by several tests of a room (made by the first test that
# names it; the others must be of the same kind: WX, NO_MAIN). Each test stays a CTest test of its own, with its
# labels, limit, display and wrapper, and runs only its own test suites (a --gtest_filter made from the TEST,
# TEST_F, TEST_P and TYPED_TEST names of its sources). A unity build then compiles up to a batch of test sources
# as one unit: the headers and the templates they share are compiled once for all of them, and the group links
# once; two tests of a group may not share a suite name. With PROGRAM_DIR the test runs a hard link of the
# group's program made in <dir>, from <dir>: for programs that keep files beside their executable.
# corv_test_target(<var> <name>) names the program that holds a test, for the compile definitions and
# dependencies of its sources.
function(corv_test_target var name)
  get_property(_target GLOBAL PROPERTY CORV_TEST_TARGET_${name})
  if(NOT _target)
    message(FATAL_ERROR "corv_test_target: no test ${name}")
  endif()
  set(${var} ${_target} PARENT_SCOPE)
endfunction()

# The gtest filter that selects the suites defined in <sources>.
function(_corv_test_filter var suites_var name)
  set(_suites)
  foreach(_source ${ARGN})
    get_filename_component(_path ${_source} ABSOLUTE)
    file(READ ${_path} _text)
    string(REGEX MATCHALL "[^A-Za-z0-9_](TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([ \t\r\n]*[A-Za-z_][A-Za-z0-9_]*[ \t\r\n]*,"
           _found "${_text}")
    foreach(_macro ${_found})
      string(REGEX REPLACE "^[^(]*\\([ \t\r\n]*([A-Za-z0-9_]+).*" "\\1" _suite "${_macro}")
      list(APPEND _suites ${_suite})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES _suites)
  if(NOT _suites)
    message(FATAL_ERROR "${name}: no test suite found in its sources for its group's filter")
  endif()
  set(_patterns)
  foreach(_suite ${_suites})
    # Plain and fixture suites, instantiated parameterized suites (Prefix/Suite.Test/N) and typed ones (Suite/N.Test).
    list(APPEND _patterns "${_suite}.*" "*/${_suite}.*" "${_suite}/*")
  endforeach()
  list(JOIN _patterns ":" _filter)
  set(${var} "--gtest_filter=${_filter}" PARENT_SCOPE)
  set(${suites_var} ${_suites} PARENT_SCOPE)
endfunction()

# corv_test_output(<var> <name>): the folder of what the test <name> leaves for a look (screenshots, logs),
# handed to it as CORV_TEST_OUTPUT. Each test has one of its own, named after it: tests that run at once, two
# tests of one program among them, never write or remove each other's files there.
function(corv_test_output var name)
  set(${var} ${PROJECT_BINARY_DIR}/test-output/${name} PARENT_SCOPE)
endfunction()

function(corv_add_test name)
  cmake_parse_arguments(T "WX;NO_MAIN;UMOCKDEV;SCREEN_FILE" "TIMEOUT;GROUP;PROGRAM_DIR" "LABELS;SOURCES;LIBS;WRAPPER;ARGS" ${ARGN})
  if(T_UMOCKDEV)
    list(APPEND T_LIBS PkgConfig::CORV_UMOCKDEV)
  endif()
  set(_kind "WX=${T_WX};NO_MAIN=${T_NO_MAIN}")
  set(_filter)
  if(T_GROUP)
    set(_target ${T_GROUP})
    if(TARGET ${_target})
      get_property(_group_kind TARGET ${_target} PROPERTY CORV_TEST_KIND)
      if(NOT _group_kind STREQUAL _kind)
        message(FATAL_ERROR "${name}: test group ${_target} is of kind ${_group_kind}, this test ${_kind}")
      endif()
      target_sources(${_target} PRIVATE ${T_SOURCES})
      set(_new_program FALSE)
    else()
      add_executable(${_target} ${T_SOURCES})
      set_property(TARGET ${_target} PROPERTY CORV_TEST_KIND "${_kind}")
      set(_new_program TRUE)
    endif()
    _corv_test_filter(_filter _suites ${name} ${T_SOURCES})
    get_property(_taken GLOBAL PROPERTY CORV_TEST_GROUP_SUITES_${_target})
    foreach(_suite ${_suites})
      list(FIND _taken "${_suite}" _at)
      if(NOT _at EQUAL -1)
        message(FATAL_ERROR "${name}: suite ${_suite} is already in another test of group ${_target}")
      endif()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY CORV_TEST_GROUP_SUITES_${_target} ${_suites})
  else()
    set(_target ${name})
    add_executable(${_target} ${T_SOURCES})
    set(_new_program TRUE)
  endif()
  set_property(GLOBAL PROPERTY CORV_TEST_TARGET_${name} ${_target})
  if(_new_program)
    target_compile_options(${_target} PRIVATE ${CORV_TEST_COMPILE_OPTIONS})
    if(T_NO_MAIN)
      target_link_libraries(${_target} PRIVATE GTest::gtest GTest::gmock Threads::Threads)
    else()
      target_link_libraries(${_target} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    endif()
    if(T_WX)
      # Every window test has the shared window-test support (platform/wx/testing).
      target_link_libraries(${_target} PRIVATE corv_wx corv_wx_testing)
      target_precompile_headers(${_target} REUSE_FROM corv_wx_test_pch)
    else()
      target_precompile_headers(${_target} REUSE_FROM corv_test_pch)
    endif()
  endif()
  target_link_libraries(${_target} PRIVATE ${T_LIBS})
  corv_test_output(_output ${name})
  set(_environment "CORV_TEST_OUTPUT=${_output}")
  if(T_WX)
    # GLib takes the user's data folder as the program starts, before a test's main() can name its own: the
    # toolkit's list of recent files goes there, into a folder of this test's own, not into the home folder
    # every test program shares. The toolkit's settings (what its file dialog keeps) stay in the program's
    # memory, out of the user's settings store.
    list(APPEND _environment "XDG_DATA_HOME=${_output}/user-data" "GSETTINGS_BACKEND=memory")
    if(NOT T_WRAPPER)
      # Each wx test gets a display of its own: simulated input of one test must never reach the windows of
      # another running beside it. Distinct starting numbers keep parallel tests from racing for one.
      get_property(_display GLOBAL PROPERTY CORV_NEXT_XVFB_DISPLAY)
      if(NOT _display)
        set(_display ${CORV_XVFB_DISPLAY_BASE})
      endif()
      math(EXPR _next "${_display} + 3")
      set_property(GLOBAL PROPERTY CORV_NEXT_XVFB_DISPLAY ${_next})
      set(_screen "-screen 0 1280x1024x24")
      if(T_SCREEN_FILE)
        set(_fbdir ${CMAKE_CURRENT_BINARY_DIR}/xvfb-screen-${name})
        file(MAKE_DIRECTORY ${_fbdir})
        string(APPEND _screen " -fbdir ${_fbdir}")
        list(APPEND _environment "CORV_XVFB_FBDIR=${_fbdir}")
      endif()
      set(T_WRAPPER ${PROJECT_SOURCE_DIR}/scripts/virtual-display.sh -n ${_display} -s "${_screen}")
    endif()
  endif()
  if(T_UMOCKDEV)
    list(APPEND T_WRAPPER umockdev-wrapper)
  endif()
  set(_program $<TARGET_FILE:${_target}>)
  if(T_PROGRAM_DIR)
    if(NOT T_GROUP)
      message(FATAL_ERROR "${name}: PROGRAM_DIR is for a test of a group")
    endif()
    file(MAKE_DIRECTORY ${T_PROGRAM_DIR})
    set(_program ${T_PROGRAM_DIR}/${_target})
    add_custom_command(TARGET ${_target} POST_BUILD COMMAND ln -f $<TARGET_FILE:${_target}> ${_program} VERBATIM)
  endif()
  add_test(NAME ${name} COMMAND ${T_WRAPPER} ${_program} ${_filter} ${T_ARGS})
  if(T_PROGRAM_DIR)
    set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${T_PROGRAM_DIR})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # Instrumented code runs several times slower (ThreadSanitizer five to fifteen times), more so on a machine the
  # whole suite keeps busy; the limits are there to end a hung test, not to time one.
  if(CORV_SANITIZE)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 4")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
                       ENVIRONMENT "${_environment}")
  if(T_GROUP)
    # A filter that selects nothing would pass with no test run.
    set_tests_properties(${name} PROPERTIES FAIL_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests")
  endif()
endfunction()

# corv_add_bench(<name> SOURCES <file>... [LIBS <lib>...]): a benchmark program under bench/, not run by ctest.
function(corv_add_bench name)
  if(NOT CORV_WITH_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} Threads::Threads)
endfunction()
