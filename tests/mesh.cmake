# The mesh geometry cores: checks, geodesic distances against closed forms,
# farthest-point samples, eigenpairs and kernel signatures.
add_core_test(mesh_check_test SOURCES core/mesh_check_test.cpp LIBRARIES tavrin_mesh)
add_core_test(mesh_geodesics_test SOURCES core/mesh_geodesics_test.cpp LIBRARIES tavrin_mesh THREADS)
add_core_test(mesh_spectrum_test SOURCES core/mesh_spectrum_test.cpp LIBRARIES tavrin_mesh)
