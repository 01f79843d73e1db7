# The live-room controller's per-frame routing (the seat look-up over four seats and the draw into the seat's view) of
# 1280 x 720 frames, against the same frames drawn straight into the main window's views.
vk_add_bench(NAME seat_frames SOURCES ${CMAKE_CURRENT_LIST_DIR}/seat_frames.cpp LIBS vklive_lib VKLiveWbss vk_scripted_sdk vk_test_support)
target_compile_definitions(seat_frames PRIVATE VK_RESOURCES_DIR="${CMAKE_SOURCE_DIR}/resources")
