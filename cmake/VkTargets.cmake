# vk_expose_folder(<target> <folder>): the headers of the top-level source folder <folder> become includable as
# "<folder>/<Name>.h" by <target> and by everything that links it, without putting the whole source tree (src/ among
# it) on their include path: a folder of the target's own in the build tree holds one link named <folder>.
function(vk_expose_folder target folder)
  set(dir ${CMAKE_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${dir})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${dir}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${dir})
endfunction()

# vk_add_test(NAME <exe> SOURCES ... [LIBS ...] [LABELS unit|server|media|race|device ...] [TIMEOUT <s>] [WHOLE])
# One GoogleTest executable, registered with CTest one suite at a time (WHOLE: the executable as one CTest entry, all
# its suites in one process). An executable labelled `race` holds tests that show a race is gone: it also joins the
# `race_tests` target, which a ThreadSanitizer build (VK_TSAN) builds alone. Tests run without the machine's own
# cameras and sound server (VKLIVE_MACHINE_DEVICES=0), except those labelled `device`, which need them and which
# scripts/test leaves out unless asked.
function(vk_add_test)
  cmake_parse_arguments(T "WHOLE" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS})
  # The tests' own main keeps host windows headless unless a test asks for the X display (tests/support/main).
  target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gmock vk_test_main)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(SANITIZE)
    # Every test suite starts the program anew: a fixed-address program skips the loader's relocation of the
    # sanitizers' many pointer tables, a good part of each start-up.
    target_link_options(${T_NAME} PRIVATE -no-pie)
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if("race" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY VK_RACE_TEST_TARGETS ${T_NAME})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(T_WHOLE)
    # One ctest entry runs every suite in one process, so the cases share what the process starts once (a web
    # engine's processes).
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
    if(NOT "device" IN_LIST T_LABELS)
      set_property(TEST ${T_NAME} APPEND PROPERTY ENVIRONMENT VKLIVE_MACHINE_DEVICES=0)
    endif()
    return()
  endif()
  # CTest runs each suite in a process of its own (a test program's start-up costs more than most of its cases): the
  # suites are listed once the program is linked, into a file CTest reads.
  set(T_SUITES_FILE ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_suites.cmake)
  string(REPLACE ";" "|" T_LABEL_TEXT "${T_LABELS}")
  add_custom_command(TARGET ${T_NAME} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${T_NAME}> -D NAME=${T_NAME}
      -D WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR} -D LABELS=${T_LABEL_TEXT} -D TIMEOUT=${T_TIMEOUT}
      -D OUTPUT=${T_SUITES_FILE} -P ${CMAKE_SOURCE_DIR}/cmake/VkTestSuites.cmake
    BYPRODUCTS ${T_SUITES_FILE}
    VERBATIM)
  set(T_INCLUDE_FILE ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_include.cmake)
  file(WRITE ${T_INCLUDE_FILE}
    "if(EXISTS \"${T_SUITES_FILE}\")\n"
    "  include(\"${T_SUITES_FILE}\")\n"
    "else()\n"
    "  add_test(${T_NAME}_NOT_BUILT ${T_NAME}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${T_INCLUDE_FILE})
endfunction()

# vk_add_test_folder(PREFIX <name> LIBS ... [EXTRA_SOURCES ...] [EXCLUDE <subfolder> ...])
# The test executables of the current test folder, chosen by file name: *ServerTest.cpp need a local server
# (<name>_server_tests, label server), *MediaTest.cpp need Xvfb/libobs (<name>_media_tests, label media),
# *RaceTest.cpp show a race is gone (<name>_race_tests, labels unit and race, so they also run under ThreadSanitizer),
# every other *Test.cpp is a unit test (<name>_tests, label unit). Sources without the Test suffix are helpers that
# join all of them, as do EXTRA_SOURCES. Sources under an EXCLUDE subfolder belong to none of them.
function(vk_add_test_folder)
  cmake_parse_arguments(F "" "PREFIX" "LIBS;EXTRA_SOURCES;EXCLUDE" ${ARGN})
  vk_glob(all ${CMAKE_CURRENT_SOURCE_DIR} *.cpp)
  set(unit)
  set(server)
  set(media)
  set(race)
  set(helpers)
  foreach(file ${all})
    set(excluded FALSE)
    foreach(sub ${F_EXCLUDE})
      string(FIND "${file}" "${CMAKE_CURRENT_SOURCE_DIR}/${sub}/" at)
      if(at EQUAL 0)
        set(excluded TRUE)
      endif()
    endforeach()
    if(excluded)
      continue()
    elseif(file MATCHES "ServerTest\\.cpp$")
      list(APPEND server ${file})
    elseif(file MATCHES "MediaTest\\.cpp$")
      list(APPEND media ${file})
    elseif(file MATCHES "RaceTest\\.cpp$")
      list(APPEND race ${file})
    elseif(file MATCHES "Test\\.cpp$")
      list(APPEND unit ${file})
    else()
      list(APPEND helpers ${file})
    endif()
  endforeach()
  # The helpers are compiled once, into an object library that each of the executables links.
  set(shared ${helpers} ${F_EXTRA_SOURCES})
  if(shared)
    add_library(${F_PREFIX}_test_helpers OBJECT ${shared})
    target_link_libraries(${F_PREFIX}_test_helpers PUBLIC ${F_LIBS} GTest::gtest GTest::gmock)
    target_include_directories(${F_PREFIX}_test_helpers PUBLIC ${CMAKE_SOURCE_DIR}/tests)
    set(shared ${F_PREFIX}_test_helpers)
  endif()
  if(unit)
    vk_add_test(NAME ${F_PREFIX}_tests SOURCES ${unit} LIBS ${shared} ${F_LIBS} LABELS unit)
  endif()
  if(server)
    vk_add_test(NAME ${F_PREFIX}_server_tests SOURCES ${server} LIBS ${shared} ${F_LIBS} LABELS server)
  endif()
  if(media)
    vk_add_test(NAME ${F_PREFIX}_media_tests SOURCES ${media} LIBS ${shared} ${F_LIBS} LABELS media)
  endif()
  if(race)
    vk_add_test(NAME ${F_PREFIX}_race_tests SOURCES ${race} ${helpers} ${F_EXTRA_SOURCES} LIBS ${F_LIBS}
      LABELS unit race)
  endif()
endfunction()

# vk_add_bench(NAME <exe> SOURCES ... [LIBS ...])
# A Google Benchmark program, also run once by CTest (label `bench`) with a tiny minimum time and the quick-run flag
# (smaller data), so it cannot rot and stays short. A program without a main of its own gets bench/support's, which
# prints the ratios its pairs declare (bench/support/BenchRatio.h).
function(vk_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} vk_bench_support benchmark::benchmark)
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  add_test(NAME bench.${B_NAME}
    COMMAND ${B_NAME} --benchmark_min_time=0.001 --benchmark_out=/dev/null --vk_quick)
  set_tests_properties(bench.${B_NAME} PROPERTIES LABELS bench TIMEOUT 300)
endfunction()

# vk_add_web_extension(FOR <executable> SOURCES ... [INCLUDES ...] [LIBS ...])
# The web-process module of a program that creates browsers: the browser layer's page side (vk_browser_page) and the
# program's render-side sources (which define browser::CreateRenderApp), built as a shared module in
# "<executable>-webext/" beside the executable, where the layer points WebKit at it. WebKit's web process is not built
# with the sanitizers, so neither is the module.
function(vk_add_web_extension)
  cmake_parse_arguments(W "" "FOR" "SOURCES;INCLUDES;LIBS" ${ARGN})
  set(name ${W_FOR}_webext)
  add_library(${name} MODULE ${W_SOURCES})
  target_include_directories(${name} PRIVATE ${W_INCLUDES})
  target_link_libraries(${name} PRIVATE vk_browser_page ${W_LIBS})
  target_compile_options(${name} PRIVATE -fno-sanitize=all -fvisibility=hidden)
  target_link_options(${name} PRIVATE -fno-sanitize=all -Wl,--no-undefined)
  get_target_property(dir ${W_FOR} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT dir)
    set(dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  endif()
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${dir}/${W_FOR}-webext PREFIX "lib")
  add_dependencies(${W_FOR} ${name})
endfunction()

# vk_webkit_test(<target> <ctest name>): a test program that runs WebKit in its own process gets the leak check's
# suppressions for the system libraries under WebKit, and runs without GTK's accessibility bridge (no bus to reach
# under Xvfb; the bridge keeps what it allocated until the end of the process).
function(vk_webkit_test target test)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/engine/WebKitLeakSuppressions.cpp)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT NO_AT_BRIDGE=1)
endfunction()

# vk_unoptimised_tests(): the test programs' own sources compile without optimisation (-O0) in every build: at -O2
# they are most of a build's compile time, and the tests still run the product's code as the build optimises it.
# Every target defined under tests/ whose sources lie under tests/ compiles at -O0, except the servers that runs and
# benchmarks use (the platform server and the hub server) and what they link, which keep the build's optimisation as
# the product's code and bench/ do. A target there that compiles a source from outside tests/ stops the configuration:
# it links the product's target of that source instead, so the source compiles once, optimised.
function(vk_unoptimised_tests)
  set(kept)
  set(queue platform_server hub_server)
  while(queue)
    list(POP_FRONT queue t)
    if(NOT TARGET ${t} OR t IN_LIST kept)
      continue()
    endif()
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    list(APPEND kept ${t})
    get_target_property(libs ${t} LINK_LIBRARIES)
    if(libs)
      list(APPEND queue ${libs})
    endif()
  endwhile()

  # tests/support is a folder of the top level of its own (the product's programs use its servers).
  vk_targets_below(${CMAKE_SOURCE_DIR}/tests targets)
  vk_targets_below(${CMAKE_SOURCE_DIR}/tests/support support_targets)
  foreach(t ${targets} ${support_targets})
    get_target_property(type ${t} TYPE)
    if(t IN_LIST kept OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(dir ${t} SOURCE_DIR)
    get_target_property(sources ${t} SOURCES)
    set(tests_own FALSE)
    set(outside)
    foreach(source ${sources})
      if(source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
      string(FIND "${path}" "${CMAKE_SOURCE_DIR}/tests/" at)
      if(at EQUAL 0)
        set(tests_own TRUE)
      else()
        list(APPEND outside ${path})
      endif()
    endforeach()
    if(tests_own AND outside)
      message(FATAL_ERROR "${t} compiles sources from outside tests/ (${outside}): link the target they belong to")
    endif()
    if(tests_own)
      target_compile_options(${t} PRIVATE -O0)
    endif()
  endforeach()
endfunction()
