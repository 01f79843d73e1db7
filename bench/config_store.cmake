# The configuration store's reads, writes and delayed save, against std::map and a plain write and rename.
vk_add_bench(NAME config_store SOURCES ${CMAKE_CURRENT_LIST_DIR}/config_store.cpp LIBS vklive_lib VKLiveWbss vk_scripted_sdk vk_test_support)
