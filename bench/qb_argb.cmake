# Local frames of the vendor road to the client: one 1280 x 720 I420 or NV12 frame through the SDK object's
# onLocalVideo (a new ARGB buffer per frame) against libyuv converting into one reused buffer.
vk_add_bench(NAME qb_argb SOURCES ${CMAKE_CURRENT_LIST_DIR}/qb_argb.cpp LIBS onair_internal vk_libyuv)
