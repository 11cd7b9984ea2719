# The correspondence between meshes: its core on strips bent isometrically.
add_core_test(correspond_test SOURCES core/correspond_test.cpp LIBRARIES tavrin_deform THREADS)
