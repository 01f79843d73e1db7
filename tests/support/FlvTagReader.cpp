// A small FLV tag reader for tests.
#include "support/FlvTagReader.h"

#include <fstream>
#include <iterator>

namespace vktest {

namespace {

// Walks FLV bytes tag by tag: header, payload, then a 4-byte size field. ParseTags does the work
// for both entry points: Parse turns a cut-off tag into no result, while ParseWhole returns the
// tags before the cut. ReadFile parses what FileBytes read, so a file that can't be opened gives
// an empty list.
constexpr size_t kFileHeaderSize = 13;
constexpr size_t kTagHeaderSize = 11;

// Big-endian: bytes 00 01 2C give 300. The caller makes sure three bytes are there.
uint32_t U24(const std::vector<uint8_t>& b, size_t at) {
    return (static_cast<uint32_t>(b[at]) << 16) | (static_cast<uint32_t>(b[at + 1]) << 8) | b[at + 2];
}

}  // namespace

namespace {

// Tags up to the first one cut short; `complete` tells whether the bytes ended on a tag's end.
std::vector<FlvTag> ParseTags(const std::vector<uint8_t>& bytes, bool& complete) {
    complete = false;
    std::vector<FlvTag> tags;
    size_t at = 0;
    if (bytes.size() >= 3 && bytes[0] == 'F' && bytes[1] == 'L' && bytes[2] == 'V') at = kFileHeaderSize;
    while (at < bytes.size()) {
        if (bytes.size() - at < kTagHeaderSize) return tags;
        FlvTag tag;
        tag.type = bytes[at];
        const uint32_t size = U24(bytes, at + 1);
        // The fourth time byte holds the top 8 bits: 00 00 01 followed by 01 gives 0x01000001.
        tag.timeMs = U24(bytes, at + 4) | (static_cast<uint32_t>(bytes[at + 7]) << 24);
        // The size field must be there too: a 5-byte payload needs 11 + 5 + 4 = 20 bytes.
        if (bytes.size() - at < kTagHeaderSize + size + 4) return tags;
        const auto begin = bytes.begin() + static_cast<long>(at + kTagHeaderSize);
        tag.payload.assign(begin, begin + size);
        const size_t tail = at + kTagHeaderSize + size;
        tag.previousSize = (U24(bytes, tail) << 8) | bytes[tail + 3];
        tags.push_back(std::move(tag));
        at = tail + 4;
    }
    complete = true;
    return tags;
}

}  // namespace

std::optional<std::vector<FlvTag>> FlvTagReader::Parse(const std::vector<uint8_t>& bytes) {
    bool complete = false;
    std::vector<FlvTag> tags = ParseTags(bytes, complete);
    if (!complete) return std::nullopt;
    return tags;
}

std::vector<FlvTag> FlvTagReader::ParseWhole(const std::vector<uint8_t>& bytes) {
    bool complete = false;
    return ParseTags(bytes, complete);
}

std::vector<uint8_t> FlvTagReader::FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::vector<FlvTag>> FlvTagReader::ReadFile(const std::string& path) { return Parse(FileBytes(path)); }

}  // namespace vktest
