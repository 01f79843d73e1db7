# Stereo 44.1 kHz audio through the AAC layer as the "libfdk_aac" kind feeds it, against libavcodec's encoder fed
# planar float directly.
vk_add_bench(NAME aac_layer SOURCES ${CMAKE_CURRENT_LIST_DIR}/aac_layer.cpp LIBS vk_platform_aac PkgConfig::AVCODEC)
