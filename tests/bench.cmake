# A smoke run of bench/scan_bench.py (a few small problems, a few seconds):
# label bench, left out of scripts/test.sh's run; skipped (return code 77)
# where Open3D does not import (scripts/setup.sh bench installs it).
set(TAVRIN_BENCH_PYTHON /usr/bin/python3 CACHE FILEPATH "The Python of the scan benchmark (with Open3D)")
if(TAVRIN_OCTAVE AND OCTAVE_CLI)
  add_test(NAME bench_scan_quick
    COMMAND ${TAVRIN_BENCH_PYTHON} ${PROJECT_SOURCE_DIR}/bench/scan_bench.py --quick
      --build ${CMAKE_BINARY_DIR} --octave ${OCTAVE_CLI})
  set_tests_properties(bench_scan_quick PROPERTIES LABELS bench SKIP_RETURN_CODE 77 TIMEOUT 300
    PASS_REGULAR_EXPRESSION "wrong answers on candidates without a correct match: tavrin [0-9]+ of 2")
endif()
# A smoke run of bench/fpfh_compare.py: its descriptors must agree with
# Open3D's to rounding (skipped without Open3D, as above).
if(TARGET tavrin_python)
  add_test(NAME bench_fpfh_quick
    COMMAND ${TAVRIN_BENCH_PYTHON} ${PROJECT_SOURCE_DIR}/bench/fpfh_compare.py --quick --reps 1 --build ${CMAKE_BINARY_DIR})
  set_tests_properties(bench_fpfh_quick PROPERTIES LABELS bench SKIP_RETURN_CODE 77 TIMEOUT 300
    PASS_REGULAR_EXPRESSION "normals \\+ FPFH")
endif()
# A smoke run of bench/points_bench.py (two problems): registration from the
# points alone beside Open3D's pipeline; label bench, skipped without Open3D.
if(TAVRIN_PYTHON)
  add_test(NAME bench_points_quick
    COMMAND ${TAVRIN_BENCH_PYTHON} ${PROJECT_SOURCE_DIR}/bench/points_bench.py --quick --build ${CMAKE_BINARY_DIR})
  set_tests_properties(bench_points_quick PROPERTIES LABELS bench SKIP_RETURN_CODE 77 TIMEOUT 300
    PASS_REGULAR_EXPRESSION "targets: fewer failures than Open3D")
endif()
# A smoke run of bench/deform_bench.py (two small pairs, no timing pairs):
# tavrin.correspond beside functional maps + ZoomOut and the
# nearest-descriptor map; label bench, skipped without Open3D.
if(TAVRIN_PYTHON)
  add_test(NAME bench_deform_quick
    COMMAND ${TAVRIN_BENCH_PYTHON} ${PROJECT_SOURCE_DIR}/bench/deform_bench.py --quick --build ${CMAKE_BINARY_DIR})
  set_tests_properties(bench_deform_quick PROPERTIES LABELS bench SKIP_RETURN_CODE 77 TIMEOUT 300
    PASS_REGULAR_EXPRESSION "targets:")
endif()
