# Screen capture: one monitor tick at 1920x1080 into 1280x720 (plain and MIT-SHM copy), box against bilinear scaling.
vk_add_bench(NAME screen_capture SOURCES ${CMAKE_CURRENT_LIST_DIR}/screen_capture.cpp LIBS onair_internal vk_libyuv)
