# The plug-ins as citizens of their host: Ctrl-C, warnings about calls whose
# result is almost never meant, running out of memory, and the duplicate
# match check behind pairloom's warning.
add_core_test(duplicate_matches_test SOURCES core/duplicate_matches_test.cpp LIBRARIES tavrin_payoff)
add_entry_test(tavrin_host_test ENTRY ${PROJECT_SOURCE_DIR}/toolbox/tavrin_mex.cpp
  SOURCES entry/tavrin_host_test.cpp LIBRARIES tavrin_dense)
add_entry_test(tavrin_sparse_host_test ENTRY ${PROJECT_SOURCE_DIR}/toolbox/tavrin_sparse_mex.cpp
  SOURCES entry/tavrin_sparse_host_test.cpp LIBRARIES tavrin_sparse)
add_entry_test(host_entry_test SOURCES entry/host_entry_test.cpp)
add_entry_test(host_structs_test SOURCES entry/host_structs_test.cpp)
add_entry_test(pairloom_host_test ENTRY ${PROJECT_SOURCE_DIR}/toolbox/pairloom_mex.cpp
  SOURCES entry/pairloom_host_test.cpp LIBRARIES tavrin_payoff)

# In the real host: warnings by identifier (also under valgrind, whose leak
# check covers the calls a warning turned into an error), out of memory
# under an address-space limit, and Ctrl-C in a pseudo-terminal.
add_octave_test(test_warnings)
add_octave_leak_test(test_warnings "test_warnings()" "test_warnings: [0-9]+ calls")
if(TAVRIN_OCTAVE AND OCTAVE_CLI)
  add_test(NAME octave_out_of_memory
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/host/out_of_memory_test.sh ${OCTAVE_CLI} ${TAVRIN_MEX_DIR})
  set_tests_properties(octave_out_of_memory PROPERTIES LABELS "octave;memory" TIMEOUT 120)
  add_test(NAME octave_interrupt
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/host/interrupt_test.sh ${OCTAVE_CLI} ${TAVRIN_MEX_DIR})
  # Exit code 77: tmux is missing, and the test says so.
  set_tests_properties(octave_interrupt PROPERTIES LABELS "octave;interrupt" TIMEOUT 180
    SKIP_RETURN_CODE 77)
endif()
