add_core_test(sparse_core_test SOURCES core/sparse_core_test.cpp LIBRARIES tavrin_sparse)
add_entry_test(tavrin_sparse_entry_test ENTRY ${PROJECT_SOURCE_DIR}/sparse/tavrin_sparse_mex.cpp
  SOURCES entry/tavrin_sparse_entry_test.cpp LIBRARIES tavrin_sparse)
add_octave_test(test_tavrin_sparse)
add_octave_test(test_sparse_pipeline)
