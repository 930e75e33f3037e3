# JUCE's own CMake targets are INTERFACE libraries whose sources compile again in every target that
# links them. Here each module's single translation unit compiles once, into one of three static
# libraries: juce_base (no GUI, for the session model and the analysis), juce_devices (audio devices)
# and juce_gui (graphics and windows).
find_package(JUCE 7.0.5 EXACT CONFIG REQUIRED)

# Our mends to the framework are patches in cmake/juce-patches. The build compiles and includes the
# modules from a copy in build/<mode>/juce-modules with the patches applied, made again whenever the
# patches change: the copy's files are all new then, so everything that includes them is rebuilt.
set(VELMORA_JUCE_MODULES ${CMAKE_BINARY_DIR}/juce-modules)
file(GLOB VELMORA_JUCE_PATCHES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/juce-patches/*.patch)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELMORA_JUCE_PATCHES})
set(stamp_text ${JUCE_MODULES_DIR})
foreach(patch IN LISTS VELMORA_JUCE_PATCHES)
  file(SHA256 ${patch} hash)
  get_filename_component(name ${patch} NAME)
  string(APPEND stamp_text " ${name}:${hash}")
endforeach()
set(stamp ${VELMORA_JUCE_MODULES}/.patched)
set(old_stamp_text)
if(EXISTS ${stamp})
  file(READ ${stamp} old_stamp_text)
endif()
if(NOT old_stamp_text STREQUAL stamp_text)
  find_program(VELMORA_PATCH patch REQUIRED)
  file(REMOVE_RECURSE ${VELMORA_JUCE_MODULES})
  # cp without -p: the copies are dated now, newer than anything built from an earlier copy.
  execute_process(COMMAND cp -R ${JUCE_MODULES_DIR} ${VELMORA_JUCE_MODULES} COMMAND_ERROR_IS_FATAL ANY)
  foreach(patch IN LISTS VELMORA_JUCE_PATCHES)
    execute_process(COMMAND ${VELMORA_PATCH} -p1 --batch --forward --silent -d ${VELMORA_JUCE_MODULES} -i ${patch}
                    RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(failed)
      file(REMOVE_RECURSE ${VELMORA_JUCE_MODULES})
      message(FATAL_ERROR "The framework patch ${patch} doesn't apply to ${JUCE_MODULES_DIR}:\n${output}")
    endif()
  endforeach()
  file(WRITE ${stamp} "${stamp_text}")
endif()
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(VELMORA_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)

set(VELMORA_JUCE_DEFINITIONS
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_USE_DARK_SPLASH_SCREEN=1
  JUCE_INCLUDE_FLAC_CODE=0
  JUCE_INCLUDE_OGGVORBIS_CODE=0
  JUCE_USE_FLAC=1
  JUCE_USE_OGGVORBIS=1
  JUCE_USE_MP3AUDIOFORMAT=1
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_JACK=0
  JUCE_ALSA=1
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)

function(velmora_add_juce_library name)
  cmake_parse_arguments(ARG "" "" "MODULES;DEPENDS;LIBS" ${ARGN})
  add_library(${name} STATIC)
  foreach(module IN LISTS ARG_MODULES)
    target_sources(${name} PRIVATE ${VELMORA_JUCE_MODULES}/${module}/${module}.cpp)
    target_compile_definitions(${name} PUBLIC JUCE_MODULE_AVAILABLE_${module}=1)
  endforeach()
  target_include_directories(${name} SYSTEM PUBLIC ${VELMORA_JUCE_MODULES})
  target_compile_definitions(${name} PUBLIC ${VELMORA_JUCE_DEFINITIONS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} ${ARG_LIBS})
  target_compile_options(${name} PRIVATE -w)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

velmora_add_juce_library(juce_base
  MODULES juce_core juce_events juce_data_structures juce_audio_basics juce_audio_formats
  LIBS PkgConfig::VELMORA_CODECS Threads::Threads dl rt z)
# The fuzz targets reach these modules (the JSON parser, the audio format readers): see Fuzzing.cmake.
if(VELMORA_FUZZ)
  target_compile_options(juce_base PRIVATE -fsanitize=fuzzer-no-link)
endif()

# Audio devices without the GUI modules, so the audio engine (and its sanitizer builds) never compile
# them.
pkg_check_modules(VELMORA_ALSA REQUIRED IMPORTED_TARGET alsa)
velmora_add_juce_library(juce_devices
  MODULES juce_audio_devices
  DEPENDS juce_base
  LIBS PkgConfig::VELMORA_ALSA)

# Debian's JUCE reads PNG and JPEG through the system libraries. Of juce_audio_utils the editor uses
# only the audio device selector: its source compiles on its own (cmake/DeviceSelector.cpp), since
# the whole module would bring juce_audio_processors and juce_gui_extra, nearly a quarter of the
# framework's compile time, for nothing else. No plug-in format is hosted.
pkg_check_modules(VELMORA_GUI_DEPS REQUIRED IMPORTED_TARGET freetype2 fontconfig libpng libjpeg)
velmora_add_juce_library(juce_gui
  MODULES juce_graphics juce_gui_basics
  DEPENDS juce_devices
  LIBS PkgConfig::VELMORA_GUI_DEPS)
target_sources(juce_gui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DeviceSelector.cpp)
# Under the sanitizers the framework's modules get AddressSanitizer alone: UndefinedBehaviorSanitizer's
# checks would make them take twice as long to compile, for reports on the framework's own
# arithmetic. A use after free or an overflow of ours that reaches into them is still caught, and our
# own code keeps both.
if(VELMORA_SANITIZE)
  foreach(library juce_base juce_devices juce_gui)
    target_compile_options(${library} PRIVATE -fno-sanitize=undefined)
  endforeach()
  # The components' module, the framework's largest, compiles three times as fast unoptimised; the
  # tests spend next to no time in it (drawing is in juce_graphics).
  set_source_files_properties(${VELMORA_JUCE_MODULES}/juce_gui_basics/juce_gui_basics.cpp PROPERTIES COMPILE_OPTIONS -O0)
endif()
# Under ThreadSanitizer they are compiled exactly as in the optimised build, so ccache gives its
# objects back: they run on the message thread alone, and ThreadSanitizer still sees every lock they
# take.
set_target_properties(juce_gui PROPERTIES VELMORA_NO_TSAN ON)
