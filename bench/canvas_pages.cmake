# The canvas: video frames drawn into 500 x 360 fit and crop views, whiteboard pages drawn with the box filter, and
# the page copy that carries a page to the UI thread, each against the plain library doing the same.
vk_add_bench(NAME canvas_pages SOURCES ${CMAKE_CURRENT_LIST_DIR}/canvas_pages.cpp
  LIBS vklive_lib VKLiveWbss)
target_compile_definitions(canvas_pages PRIVATE VK_RESOURCES_DIR="${CMAKE_SOURCE_DIR}/resources")
