# One chat line with two emoticons added to the chat view holding 250 lines, against the same line added to a view
# holding 10: a layout that redid the whole text for each line would show in the ratio.
vk_add_bench(NAME chat_viewer SOURCES ${CMAKE_CURRENT_LIST_DIR}/chat_viewer.cpp LIBS vklive_lib)
target_compile_definitions(chat_viewer PRIVATE VK_RESOURCES_DIR="${CMAKE_SOURCE_DIR}/resources")
