# vk_precompile_headers(): in Clang builds (the sanitizer builds), every target of several C++ sources compiles the
# standard library headers it is likely to use, and GoogleTest's where it links them, once into a precompiled header
# of its own, instead of once per source. GCC builds compile every header in every source as written, so a source
# that forgets an include still fails there.
option(VK_PCH "Precompiled headers in Clang builds" ON)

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
    set(headers ${VK_PCH_STD_HEADERS})
    get_target_property(libs ${t} LINK_LIBRARIES)
    if("GTest::gtest" IN_LIST libs)
      list(APPEND headers ${VK_PCH_TEST_HEADERS})
    endif()
    foreach(h ${headers})
      target_precompile_headers(${t} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
    endforeach()
  endforeach()
endfunction()
