# Video frames drawn into the main window's big view through DrawVideoFrame (1280×720 and 640×360), against a plain
# copy of the same bytes and against libyuv scaling the frame into the view's size.
vk_add_bench(NAME main_window_frames SOURCES ${CMAKE_CURRENT_LIST_DIR}/main_window_frames.cpp
  LIBS vklive_lib VKLiveWbss)
target_compile_definitions(main_window_frames PRIVATE VK_RESOURCES_DIR="${CMAKE_SOURCE_DIR}/resources")
