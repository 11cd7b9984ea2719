# Fuzzers of the sparse solver: its core on well-formed layouts, and its
# entry point through the harness; and of the conversion of a full payoff
# into the layout.
add_fuzzer(fuzz_sparse_core SOURCES fuzz_sparse_core.cpp LIBRARIES tavrin_sparse)
add_fuzzer(fuzz_tavrin_sparse_entry SOURCES fuzz_tavrin_sparse_entry.cpp
  ${PROJECT_SOURCE_DIR}/toolbox/tavrin_sparse_mex.cpp LIBRARIES tavrin_harness tavrin_sparse)
add_fuzzer(fuzz_dense_payoff_layout_entry SOURCES fuzz_dense_payoff_layout_entry.cpp
  ${PROJECT_SOURCE_DIR}/toolbox/dense_payoff_layout_mex.cpp LIBRARIES tavrin_harness tavrin_sparse)
