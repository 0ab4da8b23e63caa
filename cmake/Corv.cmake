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
#               [UMOCKDEV] [SCREEN_FILE] [WRAPPER <cmd>...] [ARGS <arg>...])
# One GoogleTest executable registered as one CTest test. WX tests link the window-test support and run on a
# virtual display of their own unless a WRAPPER is given; with SCREEN_FILE that display keeps its screen in a
# file, where the screenshots are read (CORV_XVFB_FBDIR). UMOCKDEV links umockdev and runs the test under
# umockdev-wrapper (inside its display for a WX test): the machine's devices are the ones the test records.
# WRAPPER runs the binary through a command of its own (dbus-run-session --).
function(corv_add_test name)
  cmake_parse_arguments(T "WX;NO_MAIN;UMOCKDEV;SCREEN_FILE" "TIMEOUT" "LABELS;SOURCES;LIBS;WRAPPER;ARGS" ${ARGN})
  if(T_UMOCKDEV)
    list(APPEND T_LIBS PkgConfig::CORV_UMOCKDEV)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${CORV_TEST_COMPILE_OPTIONS})
  if(T_NO_MAIN)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  endif()
  set(_environment "CORV_TEST_OUTPUT=${PROJECT_BINARY_DIR}/test-output")
  if(T_WX)
    target_link_libraries(${name} PRIVATE corv_wx)
    target_precompile_headers(${name} REUSE_FROM corv_wx_test_pch)
    # Every window test has the shared window-test support (platform/wx/testing).
    target_link_libraries(${name} PRIVATE corv_wx_testing)
    if(NOT T_WRAPPER)
      # Each wx test gets a display of its own: simulated input of one test must never reach the windows of
      # another running beside it. Distinct starting numbers keep parallel xvfb-run -a from racing for one.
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
      set(T_WRAPPER xvfb-run -a -n ${_display} -s "${_screen}")
    endif()
  endif()
  if(NOT T_WX)
    target_precompile_headers(${name} REUSE_FROM corv_test_pch)
  endif()
  if(T_UMOCKDEV)
    list(APPEND T_WRAPPER umockdev-wrapper)
  endif()
  add_test(NAME ${name} COMMAND ${T_WRAPPER} $<TARGET_FILE:${name}> ${T_ARGS})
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
