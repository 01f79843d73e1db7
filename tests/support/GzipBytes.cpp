// gzip compression and decompression for test fixtures.
#include "support/GzipBytes.h"

#include <zlib.h>

namespace vktest {

// Compresses the whole input with one deflate call, which is enough because the buffer is sized
// from deflateBound. A result other than Z_STREAM_END gives an empty string. Gunzip reverses it in
// 64 KiB steps, and WithGzipTrailerSize alters only the last four bytes.
std::string Gzip(const std::string& bytes) {
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out(deflateBound(&zs, bytes.size()) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return rc == Z_STREAM_END ? out : std::string();
}

std::optional<std::string> Gunzip(const std::string& data) {
    z_stream zs{};
    // Adding 32 to the window bits makes zlib detect a gzip or zlib header by itself.
    if (inflateInit2(&zs, 15 + 32) != Z_OK) return std::nullopt;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buf[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof(buf);
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buf, sizeof(buf) - zs.avail_out);
        // Truncated input ends here, short of Z_STREAM_END, and so returns nothing.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

std::string WithGzipTrailerSize(std::string gzip, uint32_t size) {
    if (gzip.size() < 18) return gzip;
    size_t at = gzip.size() - 4;
    // Little-endian: a size of 300 is written as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) gzip[at + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    return gzip;
}

}  // namespace vktest
