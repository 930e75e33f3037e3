# The fuzz targets (tests/fuzz) are built with the tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, in one clang build configured with -DVELMORA_FUZZ=ON, and need
# libFuzzer's coverage in the code they reach. The framework's engine modules (juce_base) get it in
# place: the tests run past it at no cost. The session, analysis and application libraries, whose
# tests would take twice as long with it, get a copy each for the targets alone,
# velmora_<folder>_fuzzed, of only the files the targets reach.
#
#   velmora_fuzzed_copy(<library> SOURCES <file>... [LINKS <library>...])
#                       after the library is complete; the files are named as in its folder; LINKS
#                       names what those files reach, in place of all that the library links (the
#                       application's command line needs none of the editor); does nothing without
#                       VELMORA_FUZZ

function(velmora_fuzzed_copy library)
  if(NOT VELMORA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  set(copy ${library}_fuzzed)
  get_target_property(folder ${library} SOURCE_DIR)
  set(sources)
  foreach(file IN LISTS ARG_SOURCES)
    if(NOT EXISTS ${folder}/${file})
      message(FATAL_ERROR "velmora_fuzzed_copy(${library}): no ${file} in ${folder}")
    endif()
    list(APPEND sources ${folder}/${file})
  endforeach()
  add_library(${copy} STATIC EXCLUDE_FROM_ALL ${sources})
  foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_OPTIONS COMPILE_DEFINITIONS
                   LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(values ${library} ${property})
    if(ARG_LINKS AND property MATCHES "LINK_LIBRARIES$")
      set(values ${ARG_LINKS})
    endif()
    if(NOT values)
      continue()
    endif()
    # A library that has a copy of its own is linked as that copy.
    set(copied)
    foreach(value IN LISTS values)
      if(TARGET ${value}_fuzzed)
        set(value ${value}_fuzzed)
      endif()
      list(APPEND copied ${value})
    endforeach()
    set_property(TARGET ${copy} PROPERTY ${property} ${copied})
  endforeach()
  target_compile_options(${copy} PRIVATE -fsanitize=fuzzer-no-link)
endfunction()
