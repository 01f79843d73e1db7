// Picture decoding: the format chosen by the file's signature, the size limit, and whole-file reads.
#include "gdi/ImageCodec.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gdi/ImageDecoders.h"

namespace gdi {

namespace {

const uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
const uint8_t kJpegSignature[] = {0xFF, 0xD8, 0xFF};

// Atomic because decoders on other threads read them. The two are stored separately, so a reader
// may briefly see a new width with the old height.
std::atomic<int> g_maxWidth{kDefaultMaxImageSide};
std::atomic<int> g_maxHeight{kDefaultMaxImageSide};

// The length test comes first, so memcmp never reads beyond a short buffer.
bool StartsWith(const uint8_t* data, size_t size, const void* prefix, size_t length) {
    return size >= length && std::memcmp(data, prefix, length) == 0;
}

}  // namespace

void SetMaxImageSize(int width, int height) {
    g_maxWidth = width > 0 ? width : kDefaultMaxImageSide;
    g_maxHeight = height > 0 ? height : kDefaultMaxImageSide;
}

int MaxImageWidth() { return g_maxWidth.load(); }

int MaxImageHeight() { return g_maxHeight.load(); }

// The limit itself is allowed: by default 8192 passes and 8193 does not. The 64-bit parameters
// keep large unsigned header values from turning negative.
bool ImageSizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= MaxImageWidth() && height <= MaxImageHeight();
}

// Only the leading bytes choose the decoder, not a file name. The signatures differ in their first
// byte, so the order of the tests does not matter.
std::unique_ptr<Surface> DecodeImageMemory(const uint8_t* data, size_t size) {
    if (!data || size == 0 || size > kMaxImageFileBytes) return nullptr;
    if (StartsWith(data, size, kPngSignature, sizeof kPngSignature)) return DecodePng(data, size);
    if (StartsWith(data, size, kJpegSignature, sizeof kJpegSignature)) return DecodeJpeg(data, size);
    if (StartsWith(data, size, "GIF87a", 6) || StartsWith(data, size, "GIF89a", 6)) {
        return DecodeGifFirstFrame(data, size);
    }
    if (StartsWith(data, size, "BM", 2)) return DecodeBmp(data, size);
    return nullptr;
}

bool ReadImageFile(const std::string& path, std::vector<uint8_t>* bytes) {
    bytes->clear();
    struct stat st {};
    // Testing for a regular file before fopen keeps a pipe from blocking the open.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (static_cast<uint64_t>(st.st_size) > kMaxImageFileBytes) return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n = 0;
    bool tooLarge = false;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        bytes->insert(bytes->end(), buf, buf + n);
        // Checked again while reading, because the file can grow after stat. On this or a read
        // error, `bytes` is left partly filled, so callers must heed the result.
        if (bytes->size() > kMaxImageFileBytes) {
            tooLarge = true;
            break;
        }
    }
    // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
    // before fclose.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    return !tooLarge && !failed;
}

// An empty file is read successfully, then refused by DecodeImageMemory for its zero size.
std::unique_ptr<Surface> DecodeImageFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!ReadImageFile(path, &bytes)) return nullptr;
    return DecodeImageMemory(bytes.data(), bytes.size());
}

}  // namespace gdi
