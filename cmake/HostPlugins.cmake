# add_host_plugin(NAME SOURCES src... LIBRARIES lib...)
# Builds NAME as an Octave MEX plug-in in ${CMAKE_BINARY_DIR}/mex (NAME.mex)
# and, where MATLAB is installed, as a MATLAB MEX file in
# ${CMAKE_BINARY_DIR}/matlab.

set(TAVRIN_MEX_DIR ${CMAKE_BINARY_DIR}/mex)
file(MAKE_DIRECTORY ${TAVRIN_MEX_DIR})

option(TAVRIN_OCTAVE "Build the Octave plug-ins" ON)
if(TAVRIN_SANITIZE OR TAVRIN_TSAN)
  # A sanitized plug-in cannot load into an unsanitized host.
  set(TAVRIN_OCTAVE OFF)
endif()

if(TAVRIN_OCTAVE)
  find_program(MKOCTFILE NAMES mkoctfile)
  find_program(OCTAVE_CLI NAMES octave-cli)
  if(MKOCTFILE)
    execute_process(COMMAND ${MKOCTFILE} -p OCTINCLUDEDIR
                    OUTPUT_VARIABLE OCTAVE_INCLUDE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  if(NOT OCTAVE_INCLUDE_DIR OR NOT EXISTS ${OCTAVE_INCLUDE_DIR}/mex.h)
    message(STATUS "Octave development files not found: skipping the Octave plug-ins")
    set(TAVRIN_OCTAVE OFF)
  endif()
endif()

if(NOT TAVRIN_SANITIZE AND NOT TAVRIN_TSAN)
  find_package(Matlab QUIET COMPONENTS MX_LIBRARY)
endif()
if(Matlab_FOUND)
  set(TAVRIN_MATLAB ON)
  # libut, beside libmx: utIsInterruptPending, which lets Ctrl-C stop a run.
  get_filename_component(matlab_lib_dir ${Matlab_MX_LIBRARY} DIRECTORY)
  find_library(MATLAB_UT_LIBRARY NAMES ut libut HINTS ${matlab_lib_dir} NO_DEFAULT_PATH)
else()
  set(TAVRIN_MATLAB OFF)
  message(STATUS "MATLAB not found: skipping the MATLAB MEX build")
endif()

function(add_host_plugin name)
  cmake_parse_arguments(PLUGIN "" "" "SOURCES;LIBRARIES" ${ARGN})
  if(TAVRIN_OCTAVE)
    add_library(${name}_octave MODULE ${PLUGIN_SOURCES})
    target_include_directories(${name}_octave SYSTEM PRIVATE ${OCTAVE_INCLUDE_DIR}/.. ${OCTAVE_INCLUDE_DIR})
    target_include_directories(${name}_octave PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name}_octave PRIVATE ${PLUGIN_LIBRARIES})
    # Host symbols are resolved when Octave loads the plug-in.
    target_link_options(${name}_octave PRIVATE -Wl,-Bsymbolic)
    set_target_properties(${name}_octave PROPERTIES
      OUTPUT_NAME ${name} PREFIX "" SUFFIX ".mex"
      LIBRARY_OUTPUT_DIRECTORY ${TAVRIN_MEX_DIR})
  endif()
  if(TAVRIN_MATLAB)
    matlab_add_mex(NAME ${name}_matlab SRC ${PLUGIN_SOURCES} OUTPUT_NAME ${name}
                   LINK_TO ${PLUGIN_LIBRARIES} ${MATLAB_UT_LIBRARY})
    target_include_directories(${name}_matlab PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${name}_matlab PRIVATE MX_COMPAT_32)
    set_target_properties(${name}_matlab PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/matlab)
  endif()
endfunction()

# add_octave_native_plugin(NAME SOURCES src... LIBRARIES lib... HELP file.m)
# Builds NAME also as an Octave-native plug-in, ${CMAKE_BINARY_DIR}/mex/NAME.oct,
# from the same entry source over host/octave/ (see host/octave/mex.h),
# with the help text of HELP built in.
include(${CMAKE_CURRENT_LIST_DIR}/OctaveHelp.cmake)
function(add_octave_native_plugin name)
  cmake_parse_arguments(PLUGIN "" "HELP" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT TAVRIN_OCTAVE)
    return()
  endif()
  set(help_dir ${CMAKE_BINARY_DIR}/oct/${name})
  tavrin_write_octave_help(${PLUGIN_HELP} ${help_dir}/oct_help.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PLUGIN_HELP})
  add_library(${name}_oct MODULE ${PLUGIN_SOURCES} ${PROJECT_SOURCE_DIR}/host/octave/oct_entry.cpp
    ${PROJECT_SOURCE_DIR}/host/octave/octave_host.cpp)
  target_include_directories(${name}_oct SYSTEM PRIVATE ${OCTAVE_INCLUDE_DIR}/.. ${OCTAVE_INCLUDE_DIR})
  target_include_directories(${name}_oct PRIVATE ${PROJECT_SOURCE_DIR} ${help_dir})
  target_compile_definitions(${name}_oct PRIVATE TAVRIN_OCTAVE_NATIVE TAVRIN_OCT_NAME=${name})
  target_link_libraries(${name}_oct PRIVATE ${PLUGIN_LIBRARIES})
  target_link_options(${name}_oct PRIVATE -Wl,-Bsymbolic)
  set_target_properties(${name}_oct PROPERTIES
    OUTPUT_NAME ${name} PREFIX "" SUFFIX ".oct"
    LIBRARY_OUTPUT_DIRECTORY ${TAVRIN_MEX_DIR})
endfunction()
