add_core_test(payoff_core_test SOURCES core/payoff_core_test.cpp LIBRARIES tavrin_payoff)
add_core_test(match_checks_test SOURCES core/match_checks_test.cpp)
add_core_test(pair_rule_test SOURCES core/pair_rule_test.cpp)
add_core_test(sparse_match_payoff_test SOURCES core/sparse_match_payoff_test.cpp LIBRARIES tavrin_payoff
  THREADS LARGE "MoreEntries|SameLayoutForEveryThreadCount")
add_entry_test(pairloom_entry_test ENTRY ${PROJECT_SOURCE_DIR}/toolbox/pairloom_mex.cpp
  SOURCES entry/pairloom_entry_test.cpp LIBRARIES tavrin_payoff)
add_entry_test(pairloom_sparse_entry_test ENTRY ${PROJECT_SOURCE_DIR}/toolbox/pairloom_sparse_mex.cpp
  SOURCES entry/pairloom_sparse_entry_test.cpp LIBRARIES tavrin_payoff)
add_octave_test(test_pairloom)
add_octave_test(test_pipeline)
add_octave_test(test_pairloom_sparse)
add_octave_test(test_pairloom_sparse_pipeline)

# The payoff builders' .mex files, which MATLAB runs and which Octave takes
# only where no .oct of the same name sits beside them: their real-host
# tests and the sweep again through Octave's MEX layer, from a folder of
# links to the .mex and .m files alone.
if(TAVRIN_OCTAVE AND OCTAVE_CLI)
  set(mex_only ${CMAKE_BINARY_DIR}/mex-only)
  file(MAKE_DIRECTORY ${mex_only})
  foreach(plugin IN LISTS TAVRIN_PLUGINS)
    file(CREATE_LINK ${TAVRIN_MEX_DIR}/${plugin}.mex ${mex_only}/${plugin}.mex SYMBOLIC)
  endforeach()
  foreach(file IN LISTS TAVRIN_MFILES)
    get_filename_component(name ${file} NAME)
    file(CREATE_LINK ${TAVRIN_MEX_DIR}/${name} ${mex_only}/${name} SYMBOLIC)
  endforeach()
  add_test(NAME octave_mex_route
    COMMAND ${OCTAVE_CLI} --no-gui --norc --no-history --quiet --eval
      "addpath('${mex_only}'); addpath('${CMAKE_CURRENT_SOURCE_DIR}/octave'); assert(strcmp(which('pairloom_sparse')(end-3:end), '.mex')); test_pairloom(); test_pairloom_sparse(); sweep_bad_calls('light');")
  set_tests_properties(octave_mex_route PROPERTIES LABELS octave TIMEOUT 600)
endif()
add_core_test(coordinate_payoff_test SOURCES core/coordinate_payoff_test.cpp LIBRARIES tavrin_payoff THREADS)
add_octave_test(test_distances)
add_entry_test(tavrin_distances_entry_test ENTRY ${PROJECT_SOURCE_DIR}/toolbox/tavrin_distances_mex.cpp
  SOURCES entry/tavrin_distances_entry_test.cpp LIBRARIES tavrin_payoff)
