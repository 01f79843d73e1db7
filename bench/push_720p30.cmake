# A 720p30 push through the engine (synthetic camera replaying a clip, tone microphone, x264 and AAC to the nginx RTMP
# fixture) against the ffmpeg program pushing the same clip and tone with the same x264 options.
vk_add_bench(NAME push_720p30
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/push_720p30.cpp ${CMAKE_SOURCE_DIR}/tests/libonair/EngineTestSupport.cpp
    ${CMAKE_SOURCE_DIR}/tests/libonair/avmanager/SyntheticKinds.cpp
  LIBS onair_internal vk_test_support GTest::gtest)
