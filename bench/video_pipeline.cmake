# The video frame pipeline's data-process step, against the bare libyuv calls on the same buffers.
vk_add_bench(NAME video_pipeline SOURCES ${CMAKE_CURRENT_LIST_DIR}/video_pipeline.cpp LIBS onair_internal vk_libyuv)
