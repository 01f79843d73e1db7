# Packets through the RTMP output's intake and muxing (parse, buffer, one FLV tag) into memory, against a plain copy.
vk_add_bench(NAME flv_intake SOURCES ${CMAKE_CURRENT_LIST_DIR}/flv_intake.cpp LIBS onair_internal)
