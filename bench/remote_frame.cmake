# One 1280 x 720 remote frame from the SDK's render-thread callback to the client's video-data handler on the UI
# thread, against a plain copy of the same bytes, with one and with four streams.
vk_add_bench(NAME remote_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/remote_frame.cpp LIBS vklive_lib VKLiveWbss vk_scripted_sdk vk_test_support)
