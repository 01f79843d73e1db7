# The client log's cost per line (format, scramble, Base64, glog record, debugger copy) against a plain glog record.
vk_add_bench(NAME client_log SOURCES ${CMAKE_CURRENT_LIST_DIR}/client_log.cpp LIBS vk_util)
