add_core_test(dense_core_test SOURCES core/dense_core_test.cpp LIBRARIES tavrin_dense)
add_entry_test(tavrin_entry_test ENTRY ${PROJECT_SOURCE_DIR}/toolbox/tavrin_mex.cpp
  SOURCES entry/tavrin_entry_test.cpp LIBRARIES tavrin_dense)
add_octave_test(test_tavrin)
add_octave_valgrind_test(output_slots)
