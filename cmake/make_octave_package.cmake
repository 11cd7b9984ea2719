# cmake -DSOURCE=... -DBINARY=... -DVERSION=... -P make_octave_package.cmake
# Stages an Octave package (DESCRIPTION, INDEX, COPYING, inst/, src/) and
# packs it as tavrin-VERSION.tar.gz in BINARY.
set(stage ${BINARY}/octave-package/tavrin)
file(REMOVE_RECURSE ${BINARY}/octave-package)
file(MAKE_DIRECTORY ${stage}/inst ${stage}/src)
configure_file(${SOURCE}/package/DESCRIPTION.in ${stage}/DESCRIPTION @ONLY)
file(COPY ${SOURCE}/package/INDEX ${SOURCE}/package/post_install.m ${SOURCE}/COPYING DESTINATION ${stage})
file(COPY ${SOURCE}/package/Makefile DESTINATION ${stage}/src)
file(COPY ${SOURCE}/dense/tavrin.m ${SOURCE}/payoff/pairloom.m ${SOURCE}/sparse/tavrin_sparse.m
          ${SOURCE}/sparse/sparse_payoff_layout.m DESTINATION ${stage}/inst)
foreach(dir host dense payoff sparse)
  file(COPY ${SOURCE}/${dir} DESTINATION ${stage}/src
       FILES_MATCHING PATTERN "*.h" PATTERN "*.cpp" PATTERN "harness" EXCLUDE)
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${BINARY}/tavrin-${VERSION}.tar.gz tavrin
                WORKING_DIRECTORY ${BINARY}/octave-package RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not pack the Octave package")
endif()
