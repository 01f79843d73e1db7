// Bounded gzip/zlib inflation.
#include "base/GzipInflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace base {

namespace {

constexpr int kWindowBitsAuto = 15 + 32;            // zlib or gzip header
constexpr size_t kMinChunk = 64 * 1024;             // the smallest room added per round
constexpr size_t kMaxFirstGuess = 4 * 1024 * 1024;  // the most a gzip trailer may make us reserve up front

// The gzip trailer's ISIZE (output size modulo 2^32), or 0 when the data is not gzip.
size_t TrailerSize(const unsigned char* p, size_t length) {
    if (length < 18 || p[0] != 0x1f || p[1] != 0x8b) return 0;
    const unsigned char* t = p + length - 4;
    return static_cast<size_t>(t[0]) | (static_cast<size_t>(t[1]) << 8) | (static_cast<size_t>(t[2]) << 16) |
           (static_cast<size_t>(t[3]) << 24);
}

// The gzip trailer's size field is the only thing wrong: the data passed its CRC check, which zlib makes first, and
// the size field is never trusted anyway.
bool IsOnlyLengthCheck(int rc, const z_stream& zs) {
    return rc == Z_DATA_ERROR && zs.msg != nullptr && std::strcmp(zs.msg, "incorrect length check") == 0;
}

}  // namespace

InflateStatus GzipInflate(const void* data, size_t length, std::string& out, size_t maxOutput, int* zlibCode) {
    out.clear();
    int rc = Z_DATA_ERROR;
    if (zlibCode) *zlibCode = rc;
    if (data == nullptr || length == 0) return InflateStatus::kDamaged;
    const auto* in = static_cast<const unsigned char*>(data);

    z_stream zs{};
    rc = inflateInit2(&zs, kWindowBitsAuto);
    if (rc != Z_OK) {
        if (zlibCode) *zlibCode = rc;
        return InflateStatus::kDamaged;
    }
    // zlib counts input in 32-bit units; a reply is never that large, but feed it in slices all the same.
    size_t consumed = 0;
    size_t chunk = std::clamp(TrailerSize(in, length), kMinChunk, kMaxFirstGuess);
    InflateStatus status = InflateStatus::kDamaged;
    for (;;) {
        if (zs.avail_in == 0 && consumed < length) {
            size_t slice = std::min<size_t>(length - consumed, UINT32_MAX);
            zs.next_in = const_cast<Bytef*>(in + consumed);
            zs.avail_in = static_cast<uInt>(slice);
            consumed += slice;
        }
        if (out.size() >= maxOutput) {
            // Room is used up: only the end of the stream may still come.
            unsigned char probe;
            zs.next_out = &probe;
            zs.avail_out = 1;
            rc = inflate(&zs, Z_NO_FLUSH);
            if ((rc == Z_STREAM_END || IsOnlyLengthCheck(rc, zs)) && zs.avail_out == 1) {
                status = InflateStatus::kOk;
            } else {
                status = (rc == Z_OK || rc == Z_STREAM_END) ? InflateStatus::kTooLarge : InflateStatus::kDamaged;
            }
            break;
        }
        const size_t room = std::min(chunk, maxOutput - out.size());
        const size_t before = out.size();
        out.resize(before + room);
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        zs.avail_out = static_cast<uInt>(room);
        rc = inflate(&zs, Z_NO_FLUSH);
        out.resize(before + (room - zs.avail_out));
        if (rc == Z_STREAM_END || IsOnlyLengthCheck(rc, zs)) {
            status = InflateStatus::kOk;
            break;
        }
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && consumed < length) continue;  // next input slice
        if (rc != Z_OK) break;  // damaged, or Z_BUF_ERROR: no progress possible (truncated input)
        chunk = std::min(chunk * 2, kMaxFirstGuess * 4);
    }
    inflateEnd(&zs);
    if (zlibCode) *zlibCode = rc;
    if (status != InflateStatus::kOk) out.clear();
    return status;
}

}  // namespace base
