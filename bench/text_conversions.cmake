# Text conversions of the shared utilities: UTF-8 <-> wide and UTF-8 <-> GBK on short and long texts.
vk_add_bench(NAME text_conversions SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_conversions.cpp LIBS vk_util)
