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
