# Fuzzers of the matching layer's entry points through the harness.
foreach(entry tavrin_match tavrin_groups tavrin_candidates)
  add_fuzzer(fuzz_${entry}_entry SOURCES fuzz_${entry}_entry.cpp ${PROJECT_SOURCE_DIR}/toolbox/${entry}_mex.cpp
    LIBRARIES tavrin_harness tavrin_match)
endforeach()
add_fuzzer(fuzz_tavrin_distances_entry SOURCES fuzz_tavrin_distances_entry.cpp
  ${PROJECT_SOURCE_DIR}/toolbox/tavrin_distances_mex.cpp LIBRARIES tavrin_harness tavrin_payoff)
# The descriptors' and keypoints' entries through the harness, and their cores.
foreach(entry tavrin_features tavrin_downsample)
  add_fuzzer(fuzz_${entry}_entry SOURCES fuzz_${entry}_entry.cpp ${PROJECT_SOURCE_DIR}/toolbox/${entry}_mex.cpp
    LIBRARIES tavrin_harness tavrin_match)
endforeach()
add_fuzzer(fuzz_feature_cores SOURCES fuzz_feature_cores.cpp LIBRARIES tavrin_match)
# The file reader's entry through the harness (files of fuzzed bytes).
add_fuzzer(fuzz_tavrin_read_entry SOURCES fuzz_tavrin_read_entry.cpp ${PROJECT_SOURCE_DIR}/toolbox/tavrin_read_mex.cpp
  LIBRARIES tavrin_harness tavrin_files)
