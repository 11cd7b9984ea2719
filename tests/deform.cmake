# The correspondence between meshes: its core on strips bent isometrically.
add_core_test(correspond_test SOURCES core/correspond_test.cpp LIBRARIES tavrin_deform THREADS)
# The entries in octave-cli: their own tests, help, figure and the example;
# and under valgrind.
add_octave_test(test_deform)
add_octave_leak_test(test_deform "test_deform()" "test_deform: 2 functions")
# The dense map's points on the scene's triangles.
add_core_test(dense_map_test SOURCES core/dense_map_test.cpp LIBRARIES tavrin_deform)
