# Picture latency from a camera's capture to its render in another process: the vendor road (through the hub server)
# against the core road (x264 over RTMP to the nginx fixture and back through the SDK's CDN road), 640 x 480 at 15
# frames/s. The viewer process is the program itself.
vk_add_bench(NAME media_latency
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_latency.cpp ${CMAKE_SOURCE_DIR}/tests/libonair/EngineTestSupport.cpp
  LIBS onair_internal vk_test_support GTest::gtest)
add_dependencies(media_latency hub_server)
