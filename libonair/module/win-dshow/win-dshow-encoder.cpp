// The Avermedia hardware H.264 encoder kinds over DShow::EncoderDevice.
#include "win-dshow-encoder.h"

#include <obs-avc.h>
#include <obs-module.h>
#include <util/platform.h>

#include <cstdlib>
#include <exception>
#include <memory>

#include "util/OnairLog.h"

namespace onair_modules {

namespace {

// Puts two kinds of hardware card behind libobs's encoder callbacks. RegisterDShowEncoders offers
// a kind for a card it finds listed, and creating one makes a DShowEncoder that remembers a word
// to look for in device names. Update looks up the device and stores the configuration and the
// frame interval, which Encode uses to turn libobs timestamps into device times and back.
// VideoInfo must have run before Encode, because it sets the pixel format that Encode checks. The
// first packet after an accepted Update is split, so ExtraData has nothing to give until that
// packet has come.
constexpr char kC985Id[] = "dshow_c985_h264";
constexpr char kC353Id[] = "dshow_c353_h264";
constexpr char kCodec[] = "h264";
constexpr char kC985NameKey[] = "Encoder.C985";
constexpr char kC353NameKey[] = "Encoder.C353";
constexpr char kBitrate[] = "bitrate";
constexpr char kBitrateLabel[] = "Bitrate";
constexpr char kKeyintSec[] = "keyint_sec";
constexpr wchar_t kC985[] = L"C985";
constexpr wchar_t kC353[] = L"C353";
constexpr int kDefaultBitrate = 1000;
constexpr int kMinBitrate = 1000;
constexpr int kMaxBitrate = 60000;
constexpr int64_t kDefaultKeyintSec = 2;
constexpr int64_t kUnitsPerSecond = 10'000'000;
constexpr int kUnitSps = 7;
constexpr int kUnitPps = 8;

// os_wcs_to_utf8_ptr allocates with libobs's allocator, so the text is copied and then freed with
// bfree. A null result becomes an empty string.
std::string Utf8(const std::wstring& text) {
    char* utf8 = nullptr;
    os_wcs_to_utf8_ptr(text.c_str(), 0, &utf8);
    std::string result = utf8 != nullptr ? utf8 : "";
    bfree(utf8);
    return result;
}

bool Contains(const std::wstring& text, const wchar_t* word) { return text.find(word) != std::wstring::npos; }

// Name and path of the first listed encoder whose name holds the word (empty when none).
DShow::DeviceId FindEncoderDeviceId(const std::wstring& word) {
    std::vector<DShow::DeviceId> encoders;
    DShow::EncoderDevice::EnumEncoders(encoders);
    for (const DShow::DeviceId& id : encoders) {
        if (Contains(id.name, word.c_str())) return id;
    }
    return {};
}

DShowEncoder* Of(void* data) { return static_cast<DShowEncoder*>(data); }

// The unique_ptr frees the instance if Update throws; release passes ownership to libobs, and
// Destroy deletes the instance later. Standard exceptions end here because the caller is a C
// callback, and null tells libobs that creation failed.
void* Create(obs_data_t* settings, obs_encoder_t* encoder, const wchar_t* word) {
    try {
        auto instance = std::make_unique<DShowEncoder>(encoder, word);
        instance->Update(settings);
        return instance.release();
    } catch (const std::exception& error) {
        ONAIR_LOGE("Could not create DirectShow encoder '%s': %s", obs_encoder_get_name(encoder), error.what());
        return nullptr;
    }
}

void* CreateC985(obs_data_t* settings, obs_encoder_t* encoder) { return Create(settings, encoder, kC985); }
void* CreateC353(obs_data_t* settings, obs_encoder_t* encoder) { return Create(settings, encoder, kC353); }

const char* GetC985EncoderName(void*) { return obs_module_text(kC985NameKey); }
const char* GetC353EncoderName(void*) { return obs_module_text(kC353NameKey); }

void Destroy(void* data) { delete Of(data); }

bool EncodeFrame(void* data, struct encoder_frame* frame, struct encoder_packet* packet, bool* received) {
    return Of(data)->Encode(frame, packet, received);
}

// Only the bitrate gets a default here. An unset keyint_sec reads as 0, which Update replaces with
// kDefaultKeyintSec.
void GetDefaults(obs_data_t* settings) { obs_data_set_default_int(settings, kBitrate, kDefaultBitrate); }

obs_properties_t* GetProperties(void*) {
    obs_properties_t* props = obs_properties_create();
    obs_properties_add_int(props, kBitrate, obs_module_text(kBitrateLabel), kMinBitrate, kMaxBitrate, 1);
    return props;
}

bool Update(void* data, obs_data_t* settings) { return Of(data)->Update(settings); }

bool GetExtraData(void* data, uint8_t** extra, size_t* size) { return Of(data)->ExtraData(extra, size); }

void GetVideoInfo(void* data, struct video_scale_info* info) { Of(data)->VideoInfo(info); }

// Holds what both kinds share. The id, the name and the create callback stay null until C985Info
// or C353Info fills them in.
struct obs_encoder_info BaseInfo() {
    struct obs_encoder_info info = {};
    info.type = OBS_ENCODER_VIDEO;
    info.codec = kCodec;
    info.destroy = Destroy;
    info.encode = EncodeFrame;
    info.get_defaults = GetDefaults;
    info.get_properties = GetProperties;
    info.update = Update;
    info.get_extra_data = GetExtraData;
    info.get_video_info = GetVideoInfo;
    return info;
}

}  // namespace

struct obs_encoder_info DShowEncoder::C985Info() {
    struct obs_encoder_info info = BaseInfo();
    info.id = kC985Id;
    info.get_name = GetC985EncoderName;
    info.create = CreateC985;
    return info;
}

struct obs_encoder_info DShowEncoder::C353Info() {
    struct obs_encoder_info info = BaseInfo();
    info.id = kC353Id;
    info.get_name = GetC353EncoderName;
    info.create = CreateC353;
    return info;
}

void DShowEncoder::RegisterDShowEncoders() {
    std::vector<DShow::DeviceId> encoders;
    DShow::EncoderDevice::EnumEncoders(encoders);
    bool c985 = false;
    for (const DShow::DeviceId& id : encoders) {
        if (Contains(id.name, kC985)) {
            // The id is fixed for the kind, so a second C985 card adds no further registration.
            if (!c985) {
                struct obs_encoder_info info = C985Info();
                obs_register_encoder(&info);
                c985 = true;
            }
        } else if (Contains(id.name, kC353)) {
            struct obs_encoder_info info = C353Info();
            obs_register_encoder(&info);
        }
    }
}

// 1920x1080 gives |17280 - 12960| = 4320 against |17280 - 17280| = 0, so 1280x720; 640x480 gives 0
// against 1920, so 1024x768. A tie such as 1400x900 (1800 on both sides) goes to 1280x720. Both
// card sizes map to themselves, which keeps Update and VideoInfo in agreement.
void DShowEncoder::CardSize(uint32_t width, uint32_t height, int32_t& cardWidth, int32_t& cardHeight) {
    // |w/h - 4/3| < |w/h - 16/9|, in whole numbers: |9w - 12h| < |9w - 16h|.
    const int64_t w9 = 9 * static_cast<int64_t>(width);
    const int64_t h = height;
    const bool fourThree = std::llabs(w9 - 12 * h) < std::llabs(w9 - 16 * h);
    cardWidth = fourThree ? 1024 : 1280;
    cardHeight = fourThree ? 768 : 720;
}

DShowEncoder::DShowEncoder(obs_encoder_t* encoder, const wchar_t* deviceWord)
    : encoder_(encoder), deviceWord_(deviceWord) {}

bool DShowEncoder::Update(obs_data_t* settings) {
    // A running encoder keeps its configuration, since a new frame interval or emptied header
    // buffers would not match the packets still to come.
    if (obs_encoder_active(encoder_)) {
        return true;
    }
    const DShow::DeviceId id = FindEncoderDeviceId(deviceWord_);
    const struct video_output_info* video = video_output_get_info(obs_encoder_video(encoder_));
    const int64_t bitrate = obs_data_get_int(settings, kBitrate);
    int64_t keyintSec = obs_data_get_int(settings, kKeyintSec);
    int32_t width = 0;
    int32_t height = 0;
    CardSize(obs_encoder_get_width(encoder_), obs_encoder_get_height(encoder_), width, height);
    const auto fpsNum = static_cast<int32_t>(video != nullptr ? video->fps_num : 0);
    const auto fpsDen = static_cast<int32_t>(video != nullptr ? video->fps_den : 0);
    // Both values are divisors, here or through the frame interval in Encode. No member has
    // changed yet, so a refused update leaves the former configuration in place.
    if (fpsNum <= 0 || fpsDen <= 0) {
        return false;
    }
    // Rounded down to whole 100 ns units: 30/1 gives 333333 and 30000/1001 gives 333666.
    frameInterval_ = static_cast<int64_t>(fpsDen) * kUnitsPerSecond / fpsNum;
    if (keyintSec == 0) {
        keyintSec = kDefaultKeyintSec;
    }
    DShow::EncoderConfig config;
    config.fpsNumerator = fpsNum;
    config.fpsDenominator = fpsDen;
    config.bitrate = static_cast<int32_t>(bitrate);
    config.width = width;
    config.height = height;
    // Turns seconds into frames, rounded down: 2 s at 30000/1001 gives 60000 / 1001 = 59.
    config.keyframeInterval = static_cast<int32_t>(keyintSec * fpsNum / fpsDen);
    config.name = id.name;
    config.path = id.path;
    config_ = config;
    // SplitHeader appends, so the bytes of an earlier stream must go before the next first packet
    // is split.
    first_ = true;
    payload_.clear();
    header_.clear();
    ONAIR_LOGD("win-dshow-encoder:\n\tencoder: %s\n\twidth:   %d\n\theight:  %d\n\tfps_num: %d\n\tfps_den: %d",
               Utf8(config.name).c_str(), width, height, fpsNum, fpsDen);
    return device_.SetConfig(config_);
}

bool DShowEncoder::Encode(struct encoder_frame* frame, struct encoder_packet* packet, bool* received) {
    *received = false;
    const uint8_t* planes[3] = {};
    size_t sizes[3] = {};
    if (format_ == VIDEO_FORMAT_I420) {
        const auto height = static_cast<size_t>(config_.height);
        planes[0] = frame->data[0];
        // I420 keeps U in plane 1 and V in plane 2, so the device gets V before U. The sizes below
        // follow the same order.
        planes[1] = frame->data[2];
        planes[2] = frame->data[1];
        // A chroma plane has half the rows. At 1280x720 with line sizes 1280, 640 and 640 the
        // sizes are 921600, 230400 and 230400. The height is the card's, which fits because
        // VideoInfo asks libobs for frames of that size.
        sizes[0] = height * frame->linesize[0];
        sizes[1] = height * frame->linesize[2] / 2;
        sizes[2] = height * frame->linesize[1] / 2;
    }
    // With an interval of 333333, pts 3 gives start 999999 and stop 1333332. The division further
    // down turns 999999 back into 3.
    const int64_t start = frame->pts * frameInterval_;
    const int64_t stop = start + frameInterval_;
    DShow::EncodedPacket out;
    bool newPacket = false;
    if (!device_.Encode(planes, sizes, start, stop, out, newPacket)) {
        return false;
    }
    // The frame was taken but no packet is ready. That is no error: received stays false and
    // libobs goes on with the next frame.
    if (!newPacket || out.data == nullptr || out.size == 0) {
        return true;
    }
    packet->data = const_cast<uint8_t*>(out.data);
    packet->size = out.size;
    packet->type = OBS_ENCODER_VIDEO;
    packet->pts = out.pts / frameInterval_;
    packet->dts = out.dts / frameInterval_;
    packet->keyframe = obs_avc_keyframe(out.data, out.size);
    // The parameter sets leave the stream here and are handed out through ExtraData. payload_ is a
    // member because the packet only points at its bytes, which must outlive this call.
    if (first_) {
        first_ = false;
        SplitHeader(out.data, out.size);
        packet->data = payload_.data();
        packet->size = payload_.size();
    }
    *received = true;
    return true;
}

void DShowEncoder::SplitHeader(const uint8_t* data, size_t size) {
    const uint8_t* end = data + size;
    const uint8_t* unit = obs_avc_find_startcode(data, end);
    while (unit < end) {
        const uint8_t* body = unit;
        while (body < end && *body == 0) ++body;
        if (body < end) ++body;  // the start code's 1
        // The search starts past this unit's start code. From the unit itself it would find the
        // same code again and the loop would not end.
        const uint8_t* next = body < end ? obs_avc_find_startcode(body, end) : end;
        // The low five bits of the byte after the start code are the H.264 unit type: 0x67 gives 7
        // and 0x68 gives 8, both for header_, while 0x65 gives 5 and goes to payload_. A start
        // code with nothing after it counts as type 0.
        const int type = body < end ? (*body & 0x1F) : 0;
        std::vector<uint8_t>& target = (type == kUnitSps || type == kUnitPps) ? header_ : payload_;
        target.insert(target.end(), unit, next);
        unit = next;
    }
}

// The pointer leads into header_, so it must not be used after Update has cleared it.
bool DShowEncoder::ExtraData(uint8_t** data, size_t* size) {
    *data = header_.data();
    *size = header_.size();
    return !header_.empty();
}

void DShowEncoder::VideoInfo(struct video_scale_info* info) {
    format_ = VIDEO_FORMAT_I420;
    // A picture that already fits keeps its range and colour space, while the rewrite below resets
    // both to the defaults. For example, 1920x1080 in NV12 becomes 1280x720 in I420.
    const bool cardSize = (info->width == 1280 && info->height == 720) || (info->width == 1024 && info->height == 768);
    if (info->format == VIDEO_FORMAT_I420 && cardSize) {
        return;
    }
    int32_t width = 0;
    int32_t height = 0;
    CardSize(info->width, info->height, width, height);
    info->format = VIDEO_FORMAT_I420;
    info->range = VIDEO_RANGE_DEFAULT;
    info->colorspace = VIDEO_CS_DEFAULT;
    info->width = static_cast<uint32_t>(width);
    info->height = static_cast<uint32_t>(height);
}

}  // namespace onair_modules
