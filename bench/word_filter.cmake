# The chat line's sensitive-word filter on a 640-character line and a 5,000-word list, against no filtering.
vk_add_bench(NAME word_filter SOURCES ${CMAKE_CURRENT_LIST_DIR}/word_filter.cpp LIBS vklive_lib)
