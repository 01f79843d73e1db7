# MD5, Base64 and gzip inflation of the base library, against OpenSSL and zlib.
vk_add_bench(NAME base_codecs SOURCES ${CMAKE_CURRENT_LIST_DIR}/base_codecs.cpp
  LIBS vk_base vk_test_support OpenSSL::Crypto ZLIB::ZLIB)
