# Room system messages from the IM layer's receive callback to its receiver, against parsing them with jansson alone.
vk_add_bench(NAME im_dispatch SOURCES ${CMAKE_CURRENT_LIST_DIR}/im_dispatch.cpp LIBS onair_internal)
