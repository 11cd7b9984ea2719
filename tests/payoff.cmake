add_core_test(payoff_core_test SOURCES core/payoff_core_test.cpp LIBRARIES tavrin_payoff)
add_core_test(sparse_match_payoff_test SOURCES core/sparse_match_payoff_test.cpp LIBRARIES tavrin_payoff)
add_entry_test(pairloom_entry_test ENTRY ${PROJECT_SOURCE_DIR}/payoff/pairloom_mex.cpp
  SOURCES entry/pairloom_entry_test.cpp LIBRARIES tavrin_payoff)
add_entry_test(pairloom_sparse_entry_test ENTRY ${PROJECT_SOURCE_DIR}/payoff/pairloom_sparse_mex.cpp
  SOURCES entry/pairloom_sparse_entry_test.cpp LIBRARIES tavrin_payoff)
add_octave_test(test_pairloom)
add_octave_test(test_pipeline)
add_octave_test(test_pairloom_sparse)
add_octave_test(test_pairloom_sparse_pipeline)
