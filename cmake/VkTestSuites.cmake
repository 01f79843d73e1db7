# Run after a test program is linked (cmake -P): lists its GoogleTest suites and writes the CTest file that registers
# one test per suite, `<program>.<Suite>`, running that suite's cases in one process.
# In: PROGRAM (the test program), NAME (its target name), WORKING_DIRECTORY, LABELS (labels joined by "|"),
# TIMEOUT (seconds per case), OUTPUT (the file to write).
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  TIMEOUT 60
  RESULT_VARIABLE result
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
endif()

# Suite lines start at the margin and end in a dot (a typed or parameterised suite adds a "  # ..." comment); case
# lines are indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(count_${suite} 0)
  elseif(line MATCHES "^  [A-Za-z_]" AND DEFINED suite)
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()

string(REPLACE "|" ";" labels "${LABELS}")
# No test depends on the machine's own cameras and sound server, except those labelled `device`.
set(environment "")
list(FIND labels device device_label)
if(device_label EQUAL -1)
  set(environment " ENVIRONMENT VKLIVE_MACHINE_DEVICES=0")
endif()
set(script "")
foreach(suite IN LISTS suites)
  set(test "${NAME}.${suite}")
  math(EXPR timeout "${TIMEOUT} + 20 * ${count_${suite}}")
  string(APPEND script
    "add_test([=[${test}]=] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([=[${test}]=] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
    " LABELS [==[${labels}]==] TIMEOUT ${timeout}${environment})\n")
endforeach()
file(WRITE "${OUTPUT}" "${script}")
