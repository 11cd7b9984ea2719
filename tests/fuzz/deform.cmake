# The correspondence's entries through the harness.
foreach(entry tavrin_correspond tavrin_map_error)
  add_fuzzer(fuzz_${entry}_entry SOURCES fuzz_${entry}_entry.cpp ${PROJECT_SOURCE_DIR}/toolbox/${entry}_mex.cpp
    LIBRARIES tavrin_harness tavrin_deform)
endforeach()
