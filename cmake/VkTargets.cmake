include(GoogleTest)

# vk_add_test(NAME <exe> SOURCES ... [LIBS ...] [LABELS unit|server|media ...])
# One GoogleTest executable, its cases registered with CTest one by one.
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
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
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
