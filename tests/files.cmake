# The file reader: its core on bytes in memory, the tavrin_read entry
# through the harness, and its help's tests in octave-cli.
add_core_test(point_file_test SOURCES core/point_file_test.cpp LIBRARIES tavrin_files)
add_entry_test(tavrin_read_entry_test ENTRY ${PROJECT_SOURCE_DIR}/toolbox/tavrin_read_mex.cpp
  SOURCES entry/tavrin_read_entry_test.cpp LIBRARIES tavrin_files)
add_octave_test(test_read)
