# The mesh entries through the harness.
foreach(entry tavrin_geodesics tavrin_samples tavrin_signatures)
  add_fuzzer(fuzz_${entry}_entry SOURCES fuzz_${entry}_entry.cpp ${PROJECT_SOURCE_DIR}/toolbox/${entry}_mex.cpp
    LIBRARIES tavrin_harness tavrin_mesh)
endforeach()
