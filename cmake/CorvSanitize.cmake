# Instrumented builds.
#
# CORV_SANITIZE=address  AddressSanitizer with UndefinedBehaviorSanitizer, for the whole tree and its tests.
# CORV_SANITIZE=thread   ThreadSanitizer.
# CORV_FUZZ=ON           clang only: every object gets libFuzzer's coverage hooks with ASan and UBSan, and the
#                        targets under fuzz/ link libFuzzer's driver. Off, each fuzz target is a plain program
#                        that replays its corpus under CTest.
set(CORV_SANITIZE "" CACHE STRING "Sanitizer build of the whole tree: address, thread or empty")
set_property(CACHE CORV_SANITIZE PROPERTY STRINGS "" address thread)
option(CORV_FUZZ "Build the fuzz targets with libFuzzer (clang)" OFF)

if(CORV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "CORV_FUZZ needs clang: configure with CC=clang CXX=clang++ (scripts/fuzz.sh does)")
  endif()
  if(CORV_SANITIZE)
    message(FATAL_ERROR "CORV_FUZZ brings its own sanitizers; leave CORV_SANITIZE empty")
  endif()
  set(_corv_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${_corv_san} -fsanitize=fuzzer-no-link -gline-tables-only)
  add_link_options(${_corv_san})
elseif(CORV_SANITIZE STREQUAL "address")
  # -O1, as AddressSanitizer advises: reports stay exact, and the tree builds in a fraction of -O3's time.
  set(CMAKE_C_FLAGS_RELEASE "-O1 -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELEASE "-O1 -DNDEBUG")
  set(_corv_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${_corv_san} -g1)
  add_link_options(${_corv_san})
elseif(CORV_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g1)
  add_link_options(-fsanitize=thread)
elseif(CORV_SANITIZE)
  message(FATAL_ERROR "CORV_SANITIZE must be address, thread or empty, not '${CORV_SANITIZE}'")
endif()

if(CORV_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC's flow analysis takes the sanitizers' instrumentation for reads of uninitialised values (std::function
  # inside <regex>); the plain build keeps that warning an error.
  add_compile_options(-Wno-maybe-uninitialized)
endif()
