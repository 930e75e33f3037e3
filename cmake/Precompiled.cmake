# Precompiled headers: the framework's module headers, the standard library's and, for the test
# programs, GoogleTest's are parsed once per build rather than once per batch of sources. There is
# one header set for each level of the framework a target links (the engine's juce_base and
# juce_devices, or juce_gui), with and without GoogleTest; a small target of its own compiles each
# set once, and every target of that level reuses it.
#
#   velmora_precompile(<target> ENGINE|GUI [TESTS] [ALWAYS])
#
# Only where VELMORA_PCH is on (clang), or ALWAYS.
#
# With clang the files that use a header name it with a plain -include, by a path ccache takes
# relative to the checkout, and the compiler finds the header's .pch beside it; ccache hashes the
# .pch's checksum, written by cmake/pch-checksum.sh as the header is made, in place of the .pch.

if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include <PCH_HEADER>)
endif()

set(VELMORA_PCH_STANDARD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <functional>
  <limits> <map> <memory> <mutex> <optional> <random> <set> <string> <thread> <utility> <vector>)
set(VELMORA_PCH_ENGINE
  <juce_core/juce_core.h> <juce_events/juce_events.h> <juce_data_structures/juce_data_structures.h>
  <juce_audio_basics/juce_audio_basics.h> <juce_audio_formats/juce_audio_formats.h>)
set(VELMORA_PCH_GUI ${VELMORA_PCH_ENGINE}
  <juce_audio_devices/juce_audio_devices.h> <juce_graphics/juce_graphics.h>
  <juce_gui_basics/juce_gui_basics.h> <juce_audio_utils/juce_audio_utils.h>)
set(VELMORA_PCH_TESTS <gtest/gtest.h> <gmock/gmock.h>)

# Test code (the test programs, their helpers and tools) is built under the sanitizers with
# AddressSanitizer alone: the undefined-behaviour checks, which double its compile time, stay on the
# libraries the tests exercise.
function(velmora_test_code target)
  if(VELMORA_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# The test programs' own files (and the tools beside them) hold assertions and setups; the work they
# check runs in the libraries and the test support library, optimised. Compiled without optimisation
# they build in half the time and run about as fast.
function(velmora_unoptimised target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

function(velmora_precompile target level)
  cmake_parse_arguments(ARG "TESTS;ALWAYS;UNOPTIMISED" "" "" ${ARGN})
  if(NOT VELMORA_PCH AND NOT ARG_ALWAYS)
    return()
  endif()
  string(TOLOWER "velmora_pch_${level}" owner)
  set(headers ${VELMORA_PCH_${level}} ${VELMORA_PCH_STANDARD})
  if(ARG_TESTS)
    string(APPEND owner "_tests")
    list(APPEND headers ${VELMORA_PCH_TESTS})
  endif()
  if(ARG_UNOPTIMISED)
    string(APPEND owner "_unoptimised")
  endif()

  if(NOT TARGET ${owner})
    set(source ${PROJECT_BINARY_DIR}/precompiled/${owner}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Compiles the precompiled header of ${owner}.\n")
    add_library(${owner} OBJECT ${source})
    if(level STREQUAL "GUI")
      target_link_libraries(${owner} PRIVATE juce_gui)
    else()
      target_link_libraries(${owner} PRIVATE juce_base)
    endif()
    if(ARG_TESTS)
      target_link_libraries(${owner} PRIVATE GTest::gtest GTest::gmock)
      # Built as the test code that uses it is (tests/CMakeLists.txt).
      velmora_test_code(${owner})
    endif()
    if(ARG_UNOPTIMISED)
      velmora_unoptimised(${owner})
    endif()
    target_link_libraries(${owner} PRIVATE velmora_warnings)
    target_precompile_headers(${owner} PRIVATE ${headers})
    if(VELMORA_PCH_LAUNCHER AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      set_target_properties(${owner} PROPERTIES CXX_COMPILER_LAUNCHER "${VELMORA_PCH_LAUNCHER}")
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
  # ccache can cache what uses GCC's precompiled headers only with this.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>)
endfunction()
