// gzip helpers for tests: compress a reply body as the platform does, decompress what a client sent, and forge a
// gzip trailer's size field. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vktest {

// gzip (RFC 1952) of `bytes`, default compression.
std::string Gzip(const std::string& bytes);
// Inflates gzip or zlib data; nothing when the data is damaged or incomplete.
std::optional<std::string> Gunzip(const std::string& data);
// A copy of gzip data whose trailer claims `size` bytes of output (ISIZE, modulo 2^32).
std::string WithGzipTrailerSize(std::string gzip, uint32_t size);

}  // namespace vktest
