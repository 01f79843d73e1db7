// Reads the tags of FLV bytes (a file, or tags as a sink received them): type, time, payload. Owned by one test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vktest {

struct FlvTag {
    uint8_t type = 0;  // 8 audio, 9 video, 18 script data
    uint32_t timeMs = 0;
    std::vector<uint8_t> payload;
    uint32_t previousSize = 0;  // the size field that follows the tag
};

class FlvTagReader {
public:
    // Tags of a whole stream: an optional 13-byte file header, then tags. None when the bytes end inside a tag.
    static std::optional<std::vector<FlvTag>> Parse(const std::vector<uint8_t>& bytes);
    // The whole tags of bytes that may end inside a tag (a file still being written).
    static std::vector<FlvTag> ParseWhole(const std::vector<uint8_t>& bytes);
    static std::optional<std::vector<FlvTag>> ReadFile(const std::string& path);
    static std::vector<uint8_t> FileBytes(const std::string& path);
};

}  // namespace vktest
