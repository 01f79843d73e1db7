# The include-direction check against a small made-up tree: every rule broken once, next to includes each folder
# may make. The check must fail, name each wrong include by file and line, and name nothing else.
#
#   cmake -DVK_CHECK=<cmake/CheckIncludeLayers.cmake> -DVK_WORK=<scratch folder> -P CheckIncludeLayersTest.cmake
cmake_minimum_required(VERSION 3.25)
cmake_policy(VERSION 3.25)

set(tree "${VK_WORK}/tree")
file(REMOVE_RECURSE "${tree}")

# (file, text) pairs; "|" separates the lines of a file.
set(files
  "base/Str.h" "#pragma once|#include <string>|#include <curl/curl.h>"
  "base/Good.cpp" "#include \"base/Str.h\"|#include <vector>|#include \"Str.h\""
  "base/Bad.cpp" "// uses a platform call|#include \"base/Str.h\"|#include \"win/Clock.h\"|#include <Util/Log.h>"
  "net/Bad.cpp" "#include \"base/Str.h\"|#include \"win/Clock.h\""
  "platform/win/Clock.h" "#pragma once|#include \"base/Str.h\""
  "platform/win/Bad.cpp" "#include \"win/Clock.h\"|#include \"common/Store.h\"|#include \"Util/Log.h\"|#include \"widgets/Edit.h\""
  "platform/gdi/Good.cpp" "#include \"win/Clock.h\"|#include \"../win/Clock.h\""
  "widgets/Edit.h" "#pragma once|#include \"win/Clock.h\"|#include \"UI/Wnd.h\""
  "libonair/common/Store.h" "#pragma once|#include \"base/Str.h\"|#include \"win/Clock.h\""
  "libonair/util/Bad.cpp" "#include \"common/Store.h\"||#include \"Util/Log.h\""
  "whiteboard/Bad.cpp" "#include \"Doc.h\"|#include \"Service/Config/Store.h\""
  "whiteboard/Doc.h" "#pragma once"
  "faultpost/Bad.cpp" "#include \"widgets/Edit.h\"|  #  include \"UI/Wnd.h\""
  "src/Util/Log.h" "#pragma once|#include \"widgets/Edit.h\"|#include \"common/Store.h\""
  "src/UI/Wnd.h" "#pragma once|#include \"Service/Config/Store.h\"|#include \"Manager/IRoom.h\"|#include \"Manager/Room.h\""
  "src/Service/Config/Store.h" "#pragma once|#include \"Util/Log.h\"|#include \"UI/Wnd.h\""
  "src/Manager/IRoom.h" "#pragma once|#include \"UI/Wnd.h\""
  "src/Manager/Room.h" "#pragma once|#include \"Manager/IRoom.h\"|#include \"Entry/Main.h\""
  "src/Entry/Main.h" "#pragma once|#include \"Manager/Room.h\"|#include \"vk_sdk/Sdk.h\""
  "ref/vk_sdk/Sdk.h" "#pragma once|#include \"base/Str.h\"|#include \"Util/Log.h\"")
set(expected
  "base/Bad.cpp:3: \"win/Clock.h\" is platform/win/Clock.h, and base/ may not include platform/"
  "base/Bad.cpp:4: \"Util/Log.h\" is src/Util/Log.h, and base/ may not include src/"
  "net/Bad.cpp:2: \"win/Clock.h\" is platform/win/Clock.h, and net/ may not include platform/"
  "platform/win/Bad.cpp:2: \"common/Store.h\" is libonair/common/Store.h, and platform/ may not include libonair/"
  "platform/win/Bad.cpp:3: \"Util/Log.h\" is src/Util/Log.h, and platform/ may not include src/"
  "platform/win/Bad.cpp:4: \"widgets/Edit.h\" is widgets/Edit.h, and platform/ may not include widgets/"
  "widgets/Edit.h:3: \"UI/Wnd.h\" is src/UI/Wnd.h, and widgets/ may not include src/"
  "libonair/util/Bad.cpp:3: \"Util/Log.h\" is src/Util/Log.h, and libonair/ may not include src/"
  "whiteboard/Bad.cpp:2: \"Service/Config/Store.h\" is src/Service/Config/Store.h, and whiteboard/ may not include src/"
  "faultpost/Bad.cpp:2: \"UI/Wnd.h\" is src/UI/Wnd.h, and faultpost/ may not include src/"
  "src/UI/Wnd.h:4: \"Manager/Room.h\" is src/Manager/Room.h, and src/UI/ may not include src/Manager/"
  "src/Service/Config/Store.h:3: \"UI/Wnd.h\" is src/UI/Wnd.h, and src/Service/ may not include src/UI/"
  "src/Manager/Room.h:3: \"Entry/Main.h\" is src/Entry/Main.h, and src/Manager/ may not include src/Entry/"
  "ref/vk_sdk/Sdk.h:3: \"Util/Log.h\" is src/Util/Log.h, and ref/ may not include src/")

list(LENGTH files count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET files ${i} name)
  list(GET files ${j} text)
  string(REPLACE "|" "\n" text "${text}")
  file(WRITE "${tree}/${name}" "${text}\n")
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -DVK_ROOT=${tree} -P ${VK_CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(output "${out}${err}")

set(failures)
if(result EQUAL 0)
  list(APPEND failures "the check passed a tree with wrong includes")
endif()
foreach(line ${expected})
  string(FIND "${output}" "${line}" at)
  if(at EQUAL -1)
    list(APPEND failures "missing: ${line}")
  endif()
endforeach()
string(REGEX MATCHALL "[A-Za-z/]+\\.(h|cpp):[0-9]+: \"" reported "${output}")
list(LENGTH reported reportedCount)
list(LENGTH expected expectedCount)
if(NOT reportedCount EQUAL expectedCount)
  list(APPEND failures "reported ${reportedCount} includes, expected ${expectedCount}")
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "include check:\n  ${text}\nits output:\n${output}")
endif()
message(STATUS "The include check names each wrong include and nothing else")
