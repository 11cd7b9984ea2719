add_core_test(sparse_core_test SOURCES core/sparse_core_test.cpp LIBRARIES tavrin_sparse)
add_core_test(dense_layout_test SOURCES core/dense_layout_test.cpp LIBRARIES tavrin_sparse THREADS)
add_core_test(csc_layout_test SOURCES core/csc_layout_test.cpp LIBRARIES tavrin_sparse)
add_entry_test(dense_payoff_layout_entry_test ENTRY ${PROJECT_SOURCE_DIR}/toolbox/dense_payoff_layout_mex.cpp
  SOURCES entry/dense_payoff_layout_entry_test.cpp LIBRARIES tavrin_sparse)
add_entry_test(tavrin_sparse_entry_test ENTRY ${PROJECT_SOURCE_DIR}/toolbox/tavrin_sparse_mex.cpp
  SOURCES entry/tavrin_sparse_entry_test.cpp LIBRARIES tavrin_sparse)
add_octave_test(test_tavrin_sparse)
add_octave_test(test_sparse_pipeline)
add_octave_test(test_layout_conversion)
