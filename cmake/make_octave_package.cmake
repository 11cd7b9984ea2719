# cmake -DSOURCE=... -DBINARY=... -DVERSION=... -P make_octave_package.cmake
# Stages an Octave package (DESCRIPTION, INDEX, COPYING, post_install.m,
# inst/, src/ with a Makefile generated from manifest.txt) and packs it as
# tavrin-VERSION.tar.gz in BINARY.
set(TAVRIN_MANIFEST ${SOURCE}/manifest.txt)
include(${SOURCE}/cmake/Manifest.cmake)

set(stage ${BINARY}/octave-package/tavrin)
file(REMOVE_RECURSE ${BINARY}/octave-package)
file(MAKE_DIRECTORY ${stage}/inst ${stage}/src)
configure_file(${SOURCE}/package/DESCRIPTION.in ${stage}/DESCRIPTION @ONLY)
file(COPY ${SOURCE}/package/INDEX ${SOURCE}/COPYING DESTINATION ${stage})

# The Makefile: the manifest's flags, objects per library, one link rule
# per plug-in.
string(REPLACE ";" " " FLAGS "${TAVRIN_FLAGS}")
string(REPLACE ";" " " THREAD_FLAGS "${TAVRIN_THREAD_FLAGS}")
list(TRANSFORM TAVRIN_INCLUDES PREPEND -I OUTPUT_VARIABLE include_flags)
string(REPLACE ";" " " INCLUDE_FLAGS "${include_flags}")
set(LIBRARY_OBJECTS "")
foreach(lib IN LISTS TAVRIN_LIBS)
  string(REGEX REPLACE "\\.cpp" ".o" objects "${TAVRIN_LIB_${lib}_SOURCES}")
  string(REPLACE ";" " " objects "${objects}")
  string(APPEND LIBRARY_OBJECTS "LIB_${lib} := ${objects}\n")
endforeach()
set(PLUGIN_FILES "")
set(PLUGIN_RULES "")
set(PLUGIN_NAMES "")
foreach(plugin IN LISTS TAVRIN_PLUGINS)
  set(objects "")
  foreach(lib IN LISTS TAVRIN_PLUGIN_${plugin}_LIBS)
    string(APPEND objects " $(LIB_${lib})")
  endforeach()
  string(APPEND PLUGIN_FILES " ${plugin}.mex")
  string(APPEND PLUGIN_RULES "${plugin}.mex: ${TAVRIN_PLUGIN_${plugin}_ENTRY}${objects}\n"
                             "\t$(call run,$@,$(MKOCTFILE) --mex -I. -o $@ $^)\n\n")
  string(APPEND PLUGIN_NAMES " '${plugin}'")
endforeach()
# The Octave-native plug-ins: each entry again, over host/octave/, with its
# help text built in (generated here into src/oct/NAME/oct_help.h).
include(${SOURCE}/cmake/OctaveHelp.cmake)
foreach(plugin IN LISTS TAVRIN_OCT_PLUGINS)
  set(objects "")
  foreach(lib IN LISTS TAVRIN_PLUGIN_${plugin}_LIBS)
    string(APPEND objects " $(LIB_${lib})")
  endforeach()
  set(help ${TAVRIN_MFILES})
  list(FILTER help INCLUDE REGEX "(^|/)${plugin}\\.m$")
  tavrin_write_octave_help(${SOURCE}/${help} ${stage}/src/oct/${plugin}/oct_help.h)
  string(APPEND PLUGIN_FILES " ${plugin}.oct")
  string(APPEND PLUGIN_RULES
    "${plugin}.oct: host/octave/oct_entry.cpp host/octave/octave_host.cpp ${TAVRIN_PLUGIN_${plugin}_ENTRY}${objects}\n"
    "\t$(call run,$@,$(MKOCTFILE) -I. -Ioct/${plugin} -DTAVRIN_OCTAVE_NATIVE -DTAVRIN_OCT_NAME=${plugin} -o $@ $^)\n\n")
endforeach()
string(STRIP "${PLUGIN_FILES}" PLUGIN_FILES)
string(STRIP "${PLUGIN_NAMES}" PLUGIN_NAMES)
string(REPLACE "' '" "', '" PLUGIN_NAMES "${PLUGIN_NAMES}")
configure_file(${SOURCE}/package/Makefile.in ${stage}/src/Makefile @ONLY)
configure_file(${SOURCE}/package/post_install.m.in ${stage}/post_install.m @ONLY)

set(mfiles ${TAVRIN_MFILES})
list(FILTER mfiles EXCLUDE REGEX "(^|/)private/")
set(private_mfiles ${TAVRIN_MFILES})
list(FILTER private_mfiles INCLUDE REGEX "(^|/)private/")
list(TRANSFORM mfiles PREPEND ${SOURCE}/)
list(TRANSFORM private_mfiles PREPEND ${SOURCE}/)
file(COPY ${mfiles} DESTINATION ${stage}/inst)
if(private_mfiles)
  file(COPY ${private_mfiles} DESTINATION ${stage}/inst/private)
endif()
# The folder index names the version it describes.
file(STRINGS ${SOURCE}/toolbox/Contents.m contents_version REGEX "^% Version ")
if(NOT contents_version STREQUAL "% Version ${VERSION}")
  message(FATAL_ERROR "Contents.m says \"${contents_version}\", but the toolbox is version ${VERSION}")
endif()
# The examples, installed in the package's doc/ folder, and their function
# files also in inst/, so that "pkg load tavrin" puts them on the path.
file(COPY ${SOURCE}/examples DESTINATION ${stage}/doc)
file(GLOB example_mfiles ${SOURCE}/examples/*.m)
file(COPY ${example_mfiles} DESTINATION ${stage}/inst)
# The sources: every folder the manifest names, with the headers beside
# them, and the host layer without its test harness.
set(dirs common host)
foreach(lib IN LISTS TAVRIN_LIBS)
  foreach(file IN LISTS TAVRIN_LIB_${lib}_SOURCES)
    get_filename_component(dir ${file} DIRECTORY)
    list(APPEND dirs ${dir})
  endforeach()
endforeach()
foreach(plugin IN LISTS TAVRIN_PLUGINS)
  get_filename_component(dir ${TAVRIN_PLUGIN_${plugin}_ENTRY} DIRECTORY)
  list(APPEND dirs ${dir})
endforeach()
list(REMOVE_DUPLICATES dirs)
foreach(dir IN LISTS dirs)
  file(COPY ${SOURCE}/${dir} DESTINATION ${stage}/src
       FILES_MATCHING PATTERN "*.h" PATTERN "*.cpp" PATTERN "harness" EXCLUDE)
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${BINARY}/tavrin-${VERSION}.tar.gz tavrin
                WORKING_DIRECTORY ${BINARY}/octave-package RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not pack the Octave package")
endif()
