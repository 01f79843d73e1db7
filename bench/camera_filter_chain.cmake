# The camera filter chain on 1280×720 frames (both flips; the before/after comparison with beauty) against a plain
# I420Copy of the same frame, and the preview frame copy against a copy that allocates each time.
vk_add_bench(NAME camera_filter_chain SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_filter_chain.cpp LIBS vklive_lib VKLiveWbss vk_libyuv)
