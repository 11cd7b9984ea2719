# Robustness tests of the plug-ins in Octave: a sweep of malformed calls,
# the same sweep (every fourth call) under valgrind with leak checking, and
# thousands of calls with a bound on memory growth.
#
# This file has two uses. Included from tests/CMakeLists.txt it registers
# the tests. Run as a script (cmake -P, by the leak test it registers) it
# runs one Octave call under valgrind and judges the log:
#   - any invalid read or write, use of uninitialised memory or bad free is
#     an error: valgrind exits with 3 and the test fails;
#   - a definitely or indirectly lost block fails the test only when its
#     allocation stack runs through a plug-in (its mexFunction, its .mex
#     file, or a source file anywhere in the toolbox's source tree; valgrind
#     prints frames with full paths). Octave itself loses memory at
#     exit, and those records are ignored; no suppression file is needed.
#     Octave unloads the plug-ins at `clear all` before the leak check, so
#     --keep-debuginfo=yes keeps their frames named.

if(CMAKE_SCRIPT_MODE_FILE)
  foreach(var VALGRIND OCTAVE_CLI MEX_DIR OCTAVE_DIR SOURCE_DIR CALL LOG EXPECT)
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "robustness.cmake: ${var} is not set")
    endif()
  endforeach()
  execute_process(
    COMMAND ${VALGRIND} --error-exitcode=3 --leak-check=full --show-leak-kinds=definite,indirect
            --errors-for-leak-kinds=none --keep-debuginfo=yes --num-callers=40 --log-file=${LOG}
            --fullpath-after=
            ${OCTAVE_CLI} --no-gui --norc --no-history --quiet
            --eval "addpath('${MEX_DIR}'); addpath('${OCTAVE_DIR}'); ${CALL}; clear all;"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  message("${output}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "valgrind run of ${CALL} ended with ${status}:\n${errors}\nvalgrind log: ${LOG}")
  endif()
  if(NOT output MATCHES "${EXPECT}")
    message(FATAL_ERROR "the run of ${CALL} did not print \"${EXPECT}\"")
  endif()
  file(STRINGS ${LOG} lines)
  set(in_record FALSE)
  set(record "")
  set(leaks 0)
  set(ours 0)
  # Frames show full paths: one in the source tree is the toolbox's.
  string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" source_pattern "${SOURCE_DIR}")
  set(plugin_frame "mexFunction|\\.mex\\)|\\(${source_pattern}/")
  foreach(line IN LISTS lines)
    if(line MATCHES "are (definitely|indirectly) lost in loss record")
      set(in_record TRUE)
      set(record "${line}")
      set(from_plugin FALSE)
      math(EXPR leaks "${leaks} + 1")
    elseif(in_record AND line MATCHES "^==[0-9]+== *$")
      set(in_record FALSE)
      if(from_plugin)
        math(EXPR ours "${ours} + 1")
        message("${record}")
      endif()
    elseif(in_record)
      string(APPEND record "\n${line}")
      if(line MATCHES "${plugin_frame}")
        set(from_plugin TRUE)
      endif()
    endif()
  endforeach()
  if(NOT lines MATCHES "LEAK SUMMARY|All heap blocks were freed")
    message(FATAL_ERROR "valgrind log ${LOG} has no leak summary")
  endif()
  message("valgrind: ${leaks} lost-block records, ${ours} from the plug-ins")
  if(ours GREATER 0)
    message(FATAL_ERROR "${ours} leak records have plug-in frames (above; full log: ${LOG})")
  endif()
  return()
endif()

add_octave_test(sweep_bad_calls)
add_octave_test(many_calls)
if(TEST octave_many_calls)
  # Large blocks go back to the system when freed, so that leaked blocks
  # cannot hide in free heap space (see many_calls.m).
  set_tests_properties(octave_many_calls PROPERTIES
    ENVIRONMENT "MALLOC_MMAP_THRESHOLD_=131072;MALLOC_TRIM_THRESHOLD_=131072")
endif()

set(TAVRIN_ROBUSTNESS_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# add_octave_leak_test(NAME CALL EXPECT): runs CALL (Octave code calling a
# function of tests/octave) under valgrind as described above; EXPECT is a
# regular expression its output must match, to show that it ran to the end.
function(add_octave_leak_test name call expect)
  if(TAVRIN_OCTAVE AND OCTAVE_CLI AND VALGRIND)
    add_test(NAME valgrind_leaks_${name}
      COMMAND ${CMAKE_COMMAND} -DVALGRIND=${VALGRIND} -DOCTAVE_CLI=${OCTAVE_CLI} -DMEX_DIR=${TAVRIN_MEX_DIR}
              -DOCTAVE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/octave -DSOURCE_DIR=${PROJECT_SOURCE_DIR} "-DCALL=${call}" "-DEXPECT=${expect}"
              -DLOG=${CMAKE_CURRENT_BINARY_DIR}/valgrind_${name}.log -P ${TAVRIN_ROBUSTNESS_SCRIPT})
    set_tests_properties(valgrind_leaks_${name} PROPERTIES LABELS "octave;valgrind" TIMEOUT 1200)
  endif()
endfunction()

add_octave_leak_test(sweep_bad_calls "sweep_bad_calls('light')" "tavrin_sparse: [0-9]+ calls")
