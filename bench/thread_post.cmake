# A task posted to a named thread and waited for: the thread service against a plain mutex-and-condition queue.
vk_add_bench(NAME thread_post SOURCES ${CMAKE_CURRENT_LIST_DIR}/thread_post.cpp LIBS vklive_lib VKLiveWbss vk_scripted_sdk)
