include(GoogleTest)

# vk_add_test(NAME <exe> SOURCES ... [LIBS ...] [LABELS unit|server|media|race ...])
# One GoogleTest executable, its cases registered with CTest one by one. An executable labelled `race` holds tests
# that show a race is gone: it also joins the `race_tests` target, which a ThreadSanitizer build (VK_TSAN) builds
# alone.
function(vk_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  foreach(lib ${T_LIBS})
    if(TARGET ${lib} OR NOT lib MATCHES "^vk_")
      target_link_libraries(${T_NAME} PRIVATE ${lib})
    endif()
  endforeach()
  target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if("race" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY VK_RACE_TEST_TARGETS ${T_NAME})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  list(GET T_LABELS 0 T_FIRST_LABEL)
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_FIRST_LABEL} TIMEOUT ${T_TIMEOUT})
  # The discovery script splits every list it is given, so a second label cannot pass through it: a file of our own,
  # read by ctest after the discovered tests, gives them the whole list.
  list(LENGTH T_LABELS T_LABEL_COUNT)
  if(T_LABEL_COUNT GREATER 1)
    set(T_LABEL_FILE ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake)
    file(WRITE ${T_LABEL_FILE}
      "if(DEFINED ${T_NAME}_TESTS)\n"
      "  foreach(t IN LISTS ${T_NAME}_TESTS)\n"
      "    set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${T_LABELS}\")\n"
      "  endforeach()\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${T_LABEL_FILE})
  endif()
endfunction()

# vk_add_bench(NAME <exe> SOURCES ... [LIBS ...])
# A Google Benchmark program, also run once by CTest with a tiny minimum time so it cannot rot.
function(vk_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  add_test(NAME bench.${B_NAME}
    COMMAND ${B_NAME} --benchmark_min_time=0.001 --benchmark_out=/dev/null)
  set_tests_properties(bench.${B_NAME} PROPERTIES LABELS bench TIMEOUT 300)
endfunction()
