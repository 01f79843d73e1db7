# Local camera and microphone frames through the core-library engine's entries: conversion to I420 and scaling to the
# link size, resampling to 16 kHz mono, against the bare libyuv calls on the same frame.
vk_add_bench(NAME core_frames SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_frames.cpp LIBS onair_internal vk_libyuv)
