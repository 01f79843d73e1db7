# vk_precompile_headers(): in Clang builds (the sanitizer builds), the standard library headers, and GoogleTest's
# for test programs, are compiled once into a precompiled header instead of once per source. Test programs share one
# header, built by a holder program with their flags; libraries of default visibility share another; a library that
# hides its symbols compiles its own (Clang refuses a header built with other code-generation flags). GCC builds
# compile every header in every source as written, so a source that forgets an include still fails there.
option(VK_PCH "Precompiled headers in Clang builds" ON)

# libobs asks its users for instruction sets (-mmmx -msse -msse2) that x86-64 has anyway; Clang refuses a precompiled
# header built without the same ones, so in Clang builds every target names them.
if(VK_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(vk_obs_flags ${LIBOBS_CFLAGS_OTHER})
  list(FILTER vk_obs_flags INCLUDE REGEX "^-m")
  add_compile_options(${vk_obs_flags})
endif()

set(VK_PCH_MIN_SOURCES 4)
set(VK_PCH_STD_HEADERS
  <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <cstring> <deque> <functional> <map> <memory>
  <mutex> <optional> <set> <sstream> <string> <string_view> <thread> <unordered_map> <utility> <vector>)
set(VK_PCH_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h>)

function(vk_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    vk_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(vk_precompile_headers)
  if(NOT VK_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  vk_targets_below(${CMAKE_SOURCE_DIR} targets)

  set(holder_source ${CMAKE_BINARY_DIR}/vk_pch_holder.cpp)
  file(WRITE ${holder_source} "int main() { return 0; }\n")
  add_executable(vk_pch_tests ${holder_source})
  target_link_libraries(vk_pch_tests PRIVATE GTest::gtest GTest::gmock)
  set_target_properties(vk_pch_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/pch)
  add_library(vk_pch_std OBJECT ${holder_source})
  foreach(h ${VK_PCH_STD_HEADERS})
    target_precompile_headers(vk_pch_tests PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
    target_precompile_headers(vk_pch_std PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
  endforeach()
  foreach(h ${VK_PCH_TEST_HEADERS})
    target_precompile_headers(vk_pch_tests PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
  endforeach()

  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(count LESS VK_PCH_MIN_SOURCES)
      continue()
    endif()
    get_target_property(libs ${t} LINK_LIBRARIES)
    get_target_property(visibility ${t} CXX_VISIBILITY_PRESET)
    if(type STREQUAL "EXECUTABLE" AND "GTest::gtest" IN_LIST libs)
      target_precompile_headers(${t} REUSE_FROM vk_pch_tests)
    elseif(NOT type STREQUAL "EXECUTABLE" AND NOT "GTest::gtest" IN_LIST libs AND NOT visibility)
      target_precompile_headers(${t} REUSE_FROM vk_pch_std)
    else()
      set(headers ${VK_PCH_STD_HEADERS})
      if("GTest::gtest" IN_LIST libs)
        list(APPEND headers ${VK_PCH_TEST_HEADERS})
      endif()
      foreach(h ${headers})
        target_precompile_headers(${t} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
      endforeach()
    endif()
  endforeach()
endfunction()
