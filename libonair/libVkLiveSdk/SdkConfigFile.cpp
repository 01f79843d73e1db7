// The engine's configuration file: header, scrambling, reading and writing.
#include "libVkLiveSdk/SdkConfigFile.h"

#include <cstdio>
#include <memory>

#include "common/KeyValueStore.h"

namespace NS_VelkanliveSdk {

namespace {

// Stores a text in a file behind a short header and gets it back. write scrambles the text when
// asked and records that in the header; read strips the header and unscrambles accordingly. Both
// fetch the seed at the time of the call, so the setting must be the same for writing and reading.
constexpr char kSettingSeed[] = "vksdk.configSeed";
constexpr int kDefaultSeed = 0x5A;
constexpr size_t kChunk = 512;
constexpr char kHeaderEnd = ':';

// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

uint8_t SdkConfigFile::seed() {
    return static_cast<uint8_t>(VKLIVE_COMMON::Settings().GetInt(kSettingSeed, kDefaultSeed) & 0xFF);
}

std::string SdkConfigFile::scramble(const std::string& plain, uint8_t seed) {
    std::string out(plain.size(), '\0');
    uint8_t previous = seed;
    for (size_t i = 0; i < plain.size(); ++i) {
        previous = static_cast<uint8_t>(static_cast<uint8_t>(plain[i]) ^ previous);
        out[i] = static_cast<char>(previous);
    }
    return out;
}

// Undoes scramble: with seed 1, the bytes 0x41 0x42 are stored as 0x40 0x02; here 0x40 ^ 1 gives
// 0x41 and 0x02 ^ 0x40 gives 0x42.
std::string SdkConfigFile::unscramble(const std::string& stored, uint8_t seed) {
    std::string out(stored.size(), '\0');
    uint8_t previous = seed;
    for (size_t i = 0; i < stored.size(); ++i) {
        const uint8_t byte = static_cast<uint8_t>(stored[i]);
        out[i] = static_cast<char>(byte ^ previous);
        previous = byte;
    }
    return out;
}

SdkConfigFile::Content SdkConfigFile::read(const std::string& path) {
    Content content;
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return content;
    content.opened = true;
    std::string raw;
    char chunk[kChunk];
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof(chunk), file.get());
        content.lastRead = static_cast<int>(n);
        raw.append(chunk, n);
        // A short chunk ends the loop: 1030 bytes arrive as 512, 512 and 6, while exactly 1024
        // bytes need a third read of 0.
        if (n < sizeof(chunk)) break;
    }
    if (raw.size() >= 2 && IsDigit(static_cast<unsigned char>(raw[0])) && raw[1] == kHeaderEnd) {
        content.scrambled = raw[0] != '0';
        raw.erase(0, 2);
    }
    content.text = content.scrambled ? unscramble(raw, seed()) : raw;
    return content;
}

// Opening empties an existing file. A failed header write or flush answers 0, and the two header
// bytes are not counted.
int SdkConfigFile::write(const std::string& path, const std::string& text, bool scrambled) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) return -1;
    const std::string body = scrambled ? scramble(text, seed()) : text;
    const char header[2] = {scrambled ? '1' : '0', kHeaderEnd};
    if (std::fwrite(header, 1, sizeof(header), file.get()) != sizeof(header)) return 0;
    const size_t written = std::fwrite(body.data(), 1, body.size(), file.get());
    if (std::fflush(file.get()) != 0) return 0;
    return static_cast<int>(written);
}

}  // namespace NS_VelkanliveSdk
