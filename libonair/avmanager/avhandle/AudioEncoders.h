// Which AAC bitrates the registered encoder kinds offer, and which kind offers each: the simple output asks for the
// bitrate closest to what it wants and the encoder kind that offers it. The process-wide table is built from the
// encoder kinds registered with libobs's global core when first asked ("libfdk_aac" first, then every other kind of
// codec "AAC" in registration order, a later kind taking a bitrate over) and never changes afterwards.
//
// Threads: any thread; the first call builds the table under a once-only guard (it needs the global core running).
#pragma once

#include <map>
#include <string>

namespace avmanager {

class AudioEncoders {
public:
    using Table = std::map<int, std::string>;  // kbit/s -> encoder kind id

    // The process-wide table (built on first use).
    static const Table& BitrateTable();
    // The kind that offers exactly `bitrate`, or null.
    static const char* EncoderForBitrate(int bitrate);
    // The offered bitrate closest to `bitrate` (the next higher one first), 192 when none fits.
    static int ClosestBitrate(int bitrate);

    // The same questions over a table built now from the kinds registered at this moment, for tests.
    static Table BuildTable();
    static const char* EncoderForBitrate(const Table& table, int bitrate);
    static int ClosestBitrate(const Table& table, int bitrate);
};

}  // namespace avmanager
