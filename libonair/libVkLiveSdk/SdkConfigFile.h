// The engine's configuration file vksdk_config: a two-byte header (a digit and ":"; a digit other than 0 means the
// rest is scrambled) followed by the configuration text. The scrambling is a running XOR from a one-byte seed: it only
// keeps the text from being read at a glance and protects nothing.
//
// Threads: plain functions; the caller serialises access to one file.
#pragma once

#include <cstdint>
#include <string>

namespace NS_VelkanliveSdk {

class SdkConfigFile {
public:
    // What a read found.
    struct Content {
        bool opened = false;
        bool scrambled = false;  // the header's digit was not 0
        std::string text;        // unscrambled
        int lastRead = 0;        // bytes of the last chunk read
    };

    // The seed: the setting "vksdk.configSeed" (its low byte), by default the engine's own byte.
    static uint8_t seed();
    // Each output byte is the input byte XOR the previous output byte; the first is XORed with the seed.
    static std::string scramble(const std::string& plain, uint8_t seed);
    // Each output byte is the stored byte XOR the previous stored byte; the first is XORed with the seed.
    static std::string unscramble(const std::string& stored, uint8_t seed);

    // Reads `path` (binary). Only a real header (a digit followed by ":") is taken off and read as the scrambled
    // flag; any other file is the text, whole and plain.
    static Content read(const std::string& path);
    // Writes "%d:" of `scrambled` and the text (scrambled when asked). Answers the text bytes written; -1 when the
    // file did not open.
    static int write(const std::string& path, const std::string& text, bool scrambled);
};

}  // namespace NS_VelkanliveSdk
