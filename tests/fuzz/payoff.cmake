# Fuzzers of the payoff builders: the dense core on in-range sample numbers,
# the builders from coordinates against the DS builders,
# and both entry points through the harness.
add_fuzzer(fuzz_payoff_core SOURCES fuzz_payoff_core.cpp LIBRARIES tavrin_payoff)
add_fuzzer(fuzz_pairloom_entry SOURCES fuzz_pairloom_entry.cpp ${PROJECT_SOURCE_DIR}/toolbox/pairloom_mex.cpp
  LIBRARIES tavrin_harness tavrin_payoff)
add_fuzzer(fuzz_pairloom_sparse_entry SOURCES fuzz_pairloom_sparse_entry.cpp
  ${PROJECT_SOURCE_DIR}/toolbox/pairloom_sparse_mex.cpp LIBRARIES tavrin_harness tavrin_payoff)
add_fuzzer(fuzz_coordinate_payoff SOURCES fuzz_coordinate_payoff.cpp LIBRARIES tavrin_payoff)
