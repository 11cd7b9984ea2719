# The matching layer: the registration's entry through the harness, its
# function files' own tests, their help, and the pipeline from descriptors
# to a pose, in octave-cli.
add_entry_test(tavrin_match_entry_test ENTRY ${PROJECT_SOURCE_DIR}/toolbox/tavrin_match_mex.cpp
  SOURCES entry/tavrin_match_entry_test.cpp LIBRARIES tavrin_match)
add_octave_test(test_match)
add_core_test(groups_test SOURCES core/groups_test.cpp LIBRARIES tavrin_match)
# The two pipelines on plain arrays: known poses, faults, the option table.
add_core_test(registration_test SOURCES core/registration_test.cpp LIBRARIES tavrin_match THREADS)
add_entry_test(tavrin_groups_entry_test ENTRY ${PROJECT_SOURCE_DIR}/toolbox/tavrin_groups_mex.cpp
  SOURCES entry/tavrin_groups_entry_test.cpp LIBRARIES tavrin_match)
add_core_test(candidates_test SOURCES core/candidates_test.cpp LIBRARIES tavrin_match THREADS)
add_entry_test(tavrin_candidates_entry_test ENTRY ${PROJECT_SOURCE_DIR}/toolbox/tavrin_candidates_mex.cpp
  SOURCES entry/tavrin_candidates_entry_test.cpp LIBRARIES tavrin_match)
add_core_test(features_test SOURCES core/features_test.cpp LIBRARIES tavrin_geometry THREADS)
add_core_test(downsample_test SOURCES core/downsample_test.cpp LIBRARIES tavrin_geometry)
add_entry_test(tavrin_features_entry_test ENTRY ${PROJECT_SOURCE_DIR}/toolbox/tavrin_features_mex.cpp
  SOURCES entry/tavrin_features_entry_test.cpp LIBRARIES tavrin_match)
add_entry_test(tavrin_downsample_entry_test ENTRY ${PROJECT_SOURCE_DIR}/toolbox/tavrin_downsample_mex.cpp
  SOURCES entry/tavrin_downsample_entry_test.cpp LIBRARIES tavrin_match)
add_octave_test(test_features)
add_core_test(point_grid_test SOURCES core/point_grid_test.cpp LIBRARIES tavrin_geometry)

# The figure of a registration (tavrin_plot), drawn without a display.
add_octave_test(test_plot)

# The stop points of the long passes outside the solvers: asked, harmless, and each one stops.
add_core_test(stop_points_test SOURCES core/stop_points_test.cpp LIBRARIES tavrin_match)
