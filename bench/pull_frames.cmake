# A 1280 x 720, 30 frames/s stream pulled from the nginx RTMP fixture through the SDK's CDN road to an empty client
# callback, against the player layer alone dropping its frames.
vk_add_bench(NAME pull_frames SOURCES ${CMAKE_CURRENT_LIST_DIR}/pull_frames.cpp LIBS onair_internal vk_test_support)
