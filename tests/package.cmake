# The toolbox as users install it: the Octave package, the build script
# without CMake, and the installed C++ package.
if(TAVRIN_OCTAVE AND OCTAVE_CLI)
  add_test(NAME octave_package
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package/test_octave_package.sh ${TAVRIN_PACKAGE} ${OCTAVE_CLI}
            ${PROJECT_SOURCE_DIR}/manifest.txt)
  set_tests_properties(octave_package PROPERTIES LABELS "octave;package" TIMEOUT 900)
endif()
add_octave_test(test_make_script)
if(TEST octave_test_make_script)
  set_tests_properties(octave_test_make_script PROPERTIES LABELS "octave;package" TIMEOUT 900)
endif()
if(NOT TAVRIN_SANITIZE)
  # A consumer of sanitized libraries would need the sanitizers' runtime too.
  add_test(NAME cpp_package
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package/test_cpp_package.sh ${CMAKE_BINARY_DIR}
            ${CMAKE_CURRENT_SOURCE_DIR}/package/consumer ${CMAKE_CXX_COMPILER})
  set_tests_properties(cpp_package PROPERTIES LABELS package TIMEOUT 900)
endif()
add_octave_test(test_help)
# The demo runs end to end and leaves its figure.
if(TAVRIN_OCTAVE AND OCTAVE_CLI)
  add_test(NAME octave_demo
    COMMAND ${OCTAVE_CLI} --no-gui --norc --no-history --quiet --eval
      "addpath('${TAVRIN_MEX_DIR}'); addpath('${PROJECT_SOURCE_DIR}/examples'); f = [tempname() '.png']; r = demo_matching(f); assert(r.precision > 0.9 && r.recall > 0.8, 'demo: poor selection'); assert(exist(f, 'file') == 2, 'demo: no figure'); delete(f);")
  set_tests_properties(octave_demo PROPERTIES LABELS "octave;demo" TIMEOUT 600)
  # The first registration of the README: two PLY files to a figure.
  add_test(NAME octave_first_registration
    COMMAND ${OCTAVE_CLI} --no-gui --norc --no-history --quiet --eval
      "addpath('${TAVRIN_MEX_DIR}'); cd(tempdir()); source('${PROJECT_SOURCE_DIR}/examples/first_registration.m'); assert(strcmp(result.status, 'ok')); assert(exist('first_registration.png', 'file') == 2); delete('first_registration.png');")
  set_tests_properties(octave_first_registration PROPERTIES LABELS "octave;demo" TIMEOUT 600
    PASS_REGULAR_EXPRESSION "rotation error 0\\.[0-9]+ degrees")
endif()
# The folder index lists every function of the manifest.
add_octave_test(test_contents)
if(TEST octave_test_contents)
  set_tests_properties(octave_test_contents PROPERTIES LABELS "octave;package")
endif()
