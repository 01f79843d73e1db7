# Signed JSON requests and a 20 MB download through the client's HTTP service, against raw libcurl.
vk_add_bench(NAME http_request SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_request.cpp LIBS vklive_lib VKLiveWbss vk_scripted_sdk vk_test_support)
