# The mesh geometry cores: checks, geodesic distances against closed forms,
# farthest-point samples, eigenpairs and kernel signatures.
add_core_test(mesh_check_test SOURCES core/mesh_check_test.cpp LIBRARIES tavrin_mesh)
add_core_test(mesh_geodesics_test SOURCES core/mesh_geodesics_test.cpp LIBRARIES tavrin_mesh THREADS)
add_core_test(mesh_spectrum_test SOURCES core/mesh_spectrum_test.cpp LIBRARIES tavrin_mesh)
# Against CGAL's exact geodesics, where libcgal-dev is installed.
find_package(CGAL QUIET)
if(CGAL_FOUND)
  add_core_test(mesh_exact_test SOURCES core/mesh_exact_test.cpp LIBRARIES tavrin_mesh CGAL::CGAL)
endif()
# The entries in octave-cli: their own tests and help; and under valgrind.
add_octave_test(test_mesh)
add_octave_leak_test(test_mesh "test_mesh()" "test_mesh: 3 functions")
