# The microphone path: the capture callback's steps and the mix with its delivery, as fractions of real time.
vk_add_bench(NAME mic_path SOURCES ${CMAKE_CURRENT_LIST_DIR}/mic_path.cpp LIBS onair_internal)
