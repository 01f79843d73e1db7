# The Zego adapter's frames: one camera frame through its filter ring against a plain copy, and the still picture's
# I420 conversion against libyuv's.
vk_add_bench(NAME zego_frames SOURCES ${CMAKE_CURRENT_LIST_DIR}/zego_frames.cpp LIBS onair_internal)
