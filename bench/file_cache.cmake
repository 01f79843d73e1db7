# Lookups of the server-file cache for files it holds, against one prepared SQLite SELECT.
vk_add_bench(NAME file_cache SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_cache.cpp LIBS vklive_lib VKLiveWbss vk_scripted_sdk vk_test_support)
