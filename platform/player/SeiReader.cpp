// H.264 user-data SEI messages of a packet, in length-prefixed or start-code form.
#include "player/SeiReader.h"

#include <algorithm>

namespace playersdk {
namespace {

constexpr uint8_t kNalTypeSei = 6;
constexpr int kSeiUserDataUnregistered = 5;
constexpr size_t kSeiIdSize = 16;
constexpr uint8_t kRbspStopBit = 0x80;
// The id under which the x264 encoder writes its version and options into every stream it makes: not a message.
constexpr unsigned char kX264InfoId[kSeiIdSize] = {0xdc, 0x45, 0xe9, 0xbd, 0xe6, 0xd9, 0x48, 0xb7,
                                                   0x96, 0x2c, 0xd8, 0x20, 0xd9, 0x23, 0xee, 0xef};

bool EncoderInfo(const std::string& id) {
    return id.size() == kSeiIdSize &&
           std::equal(id.begin(), id.end(), std::begin(kX264InfoId),
                      [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

// The NAL unit's payload without its emulation-prevention bytes (00 00 03 -> 00 00).
std::string Unescape(const uint8_t* data, size_t size) {
    std::string out;
    out.reserve(size);
    int zeros = 0;
    for (size_t i = 0; i < size; ++i) {
        if (zeros >= 2 && data[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = data[i] == 0 ? zeros + 1 : 0;
        out.push_back(static_cast<char>(data[i]));
    }
    return out;
}

// The SEI messages of one SEI NAL unit (header byte included).
void ReadSeiUnit(const uint8_t* nal, size_t size, std::vector<SeiMessage>& out) {
    const std::string rbsp = Unescape(nal + 1, size - 1);
    size_t at = 0;
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(rbsp[i]); };
    while (at < rbsp.size() && !(byte(at) == kRbspStopBit && at + 1 == rbsp.size())) {
        int type = 0;
        while (at < rbsp.size() && byte(at) == 0xFF) {
            type += 255;
            ++at;
        }
        if (at >= rbsp.size()) {
            return;
        }
        type += byte(at++);
        size_t length = 0;
        while (at < rbsp.size() && byte(at) == 0xFF) {
            length += 255;
            ++at;
        }
        if (at >= rbsp.size()) {
            return;
        }
        length += byte(at++);
        if (rbsp.size() - at < length) {
            return;
        }
        if (type == kSeiUserDataUnregistered && length >= kSeiIdSize && !EncoderInfo(rbsp.substr(at, kSeiIdSize))) {
            out.push_back({rbsp.substr(at, kSeiIdSize), rbsp.substr(at + kSeiIdSize, length - kSeiIdSize)});
        }
        at += length;
    }
}

void ReadUnit(const uint8_t* nal, size_t size, std::vector<SeiMessage>& out) {
    if (size > 1 && (nal[0] & 0x1F) == kNalTypeSei) {
        ReadSeiUnit(nal, size, out);
    }
}

// The position of the next start code (00 00 01) at or after `from`, or `size`.
size_t NextStartCode(const uint8_t* data, size_t size, size_t from) {
    for (size_t i = from; i + 2 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            return i;
        }
    }
    return size;
}

}  // namespace

int NalLengthSize(const uint8_t* extradata, size_t size) {
    if (extradata == nullptr || size < 7 || extradata[0] != 1) {
        return 0;
    }
    return (extradata[4] & 0x3) + 1;
}

std::vector<SeiMessage> ReadUserDataSei(const uint8_t* data, size_t size, int nalLengthSize) {
    std::vector<SeiMessage> out;
    if (data == nullptr) {
        return out;
    }
    if (nalLengthSize > 0) {
        size_t at = 0;
        while (size - at >= static_cast<size_t>(nalLengthSize)) {
            size_t length = 0;
            for (int i = 0; i < nalLengthSize; ++i) {
                length = (length << 8) | data[at + i];
            }
            at += nalLengthSize;
            if (length == 0 || size - at < length) {
                break;
            }
            ReadUnit(data + at, length, out);
            at += length;
        }
        return out;
    }
    size_t start = NextStartCode(data, size, 0);
    while (start < size) {
        const size_t begin = start + 3;
        size_t end = NextStartCode(data, size, begin);
        const size_t next = end;
        while (end > begin && data[end - 1] == 0) {
            --end;  // the zero that starts a four-byte start code, or trailing zeros
        }
        ReadUnit(data + begin, end - begin, out);
        start = next;
    }
    return out;
}

}  // namespace playersdk
