# Start-up of the client program to its login window's first frame, against a bare program over the same libraries.
# The bare program loads every shared library the program links, used or not: the client's library, the media
# library (and with it FFmpeg, libobs and the encoders) and the whiteboard library. The benchmark prints the shared
# objects only one of the two had mapped at its first frame.
add_executable(startup_bare ${CMAKE_CURRENT_LIST_DIR}/startup_bare.cpp)
target_link_libraries(startup_bare PRIVATE vklive_lib onair VKLiveWbss)
target_link_options(startup_bare PRIVATE "LINKER:--no-as-needed")
set_target_properties(startup_bare PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
vk_add_bench(NAME startup SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup.cpp LIBS vk_test_support vk_platform_toolkit)
target_compile_definitions(startup PRIVATE
  VK_CLIENT_PROGRAM="$<TARGET_FILE:vklive>" VK_BARE_PROGRAM="$<TARGET_FILE:startup_bare>")
add_dependencies(startup vklive startup_bare)
