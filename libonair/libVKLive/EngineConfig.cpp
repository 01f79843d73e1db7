// Reading of the room engine's encoder configuration from the back end's "config" object.
#include "libVKLive/EngineConfig.h"

#include <climits>

#include "common/JsonUtil.h"
#include "util/OnairLog.h"
#include "util/StringUtils.h"

namespace VKLIVE_INTER {

namespace {

// Fills the encoder settings of three source kinds from the "config" object. parseConfig first
// reads audio and common video settings for each kind from keys that end in the kind's digit, then
// the video settings of three quality tiers from nested objects with the same digits. One index k
// selects the digit, the log name and the entry of kinds, so these must keep the same order.
// Values are stored as text, and a default goes along with each lookup.
constexpr char kConfig[] = "config";
constexpr const char* kKindDigits[] = {"1", "2", "3"};
constexpr const char* kCommonNames[] = {"  common Camera", "  common Screen", "  common Window"};
constexpr const char* kTierKeys[] = {"superDefinition", "highDefinition", "standardDefinition"};
// Indexed by tier, then by kind; the rows must follow kTierKeys and the columns kKindDigits.
constexpr const char* kTierNames[3][3] = {
    {"   supperCamera", "   supperScreen", "   supperWindow"},
    {"    high Camera", "    high Screen", "    high Window"},
    {"standard Camera", "standard Screen", "standard Window"},
};

constexpr char kDefSamplerate[] = "44100";
constexpr char kDefChannelsetup[] = "1";
constexpr char kDefAudiobitrate[] = "64";
constexpr char kDefColorformat[] = "I420";
constexpr char kDefPresetcpu[] = "veryfast";
constexpr char kDefProfile[] = "baseline";
constexpr char kDefRatecontrol[] = "cbr";
constexpr char kDefKeyinsec[] = "2";
constexpr char kDefVideorate[] = "500";
constexpr char kDefOutputwidth[] = "640";
constexpr char kDefOutputheight[] = "480";
constexpr char kDefFps[] = "15";
constexpr int kAlign = 8;

std::string Field(const json_t* obj, const char* key, const char* digit, const char* def) {
    // The digit is appended to the key: "fps" with "2" looks up "fps2", the frame rate of the
    // second kind.
    const std::string name = std::string(key) + digit;
    return VKLIVE_COMMON::JsonGetString(obj, name.c_str(), def);
}

int RoundUp8(const std::string& text) {
    const long long v = vklive::StringToInt(text, 10);
    // Adding 7 before the integer division rounds up to a multiple of 8: 641 gives 648 / 8 * 8 =
    // 648, while 640 gives 647 / 8 * 8 = 640.
    const long long rounded = (v + 7) / 8 * 8;
    // The rounding is done in long long, since rounding INT_MAX up gives 2147483648, which no
    // longer fits an int and is cut back to INT_MAX.
    return rounded > INT_MAX ? INT_MAX : static_cast<int>(rounded);
}

void ReadAudio(const json_t* obj, const char* digit, const char* name, EngineAudioConfig& a) {
    a.samplerate = Field(obj, "samplerate", digit, kDefSamplerate);
    a.channelsetup = Field(obj, "channelsetup", digit, kDefChannelsetup);
    a.audiobitrate = Field(obj, "audiobitrate", digit, kDefAudiobitrate);
    ONAIR_LOGI("%s audio config %s/%s/%s", name, a.samplerate.c_str(), a.audiobitrate.c_str(), a.channelsetup.c_str());
}

void ReadVideo(const json_t* obj, const char* digit, const char* name, bool tierOnly, EngineVideoConfig& v) {
    v.fps = Field(obj, "fps", digit, kDefFps);
    v.outputwidth = Field(obj, "outputwidth", digit, kDefOutputwidth);
    v.outputheight = Field(obj, "outputheight", digit, kDefOutputheight);
    v.videorate = Field(obj, "videorate", digit, kDefVideorate);
    // For a tier these five fields are neither read nor given defaults, so they keep what the
    // tier's record already held.
    if (!tierOnly) {
        v.keyinsec = Field(obj, "keyinsec", digit, kDefKeyinsec);
        v.colorformat = Field(obj, "colorformat", digit, kDefColorformat);
        v.ratecontrol = Field(obj, "ratecontrol", digit, kDefRatecontrol);
        v.presetcpu = Field(obj, "presetcpu", digit, kDefPresetcpu);
        v.profile = Field(obj, "profile", digit, kDefProfile);
    }
    // The rounded sizes appear only in the log; outputwidth and outputheight keep the text as it
    // was read.
    ONAIR_LOGI("%s vedio config ALIGN:%d WxH:%dx%d", name, kAlign, RoundUp8(v.outputwidth), RoundUp8(v.outputheight));
}

// Returns a reference into the kind, so ReadVideo writes straight to the stored record. The
// numbers must follow the order of kTierKeys; a value other than 0 or 1 selects
// standardDefinition.
EngineVideoConfig& Tier(EngineKindConfig& kind, int tier) {
    if (tier == 0) return kind.superDefinition;
    if (tier == 1) return kind.highDefinition;
    return kind.standardDefinition;
}

}  // namespace

bool EngineConfig::parseConfig(const json_t* root) {
    // json_object_get lends its result, so there is nothing to release here. It answers null for a
    // missing key, which json_is_object rejects together with values of another type.
    const json_t* c = json_object_get(root, kConfig);
    if (!json_is_object(c)) {
        ONAIR_LOGE("parseConfig config(%s) is none.", kConfig);
        // Returns before the first write, so the present settings stay untouched.
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        ReadAudio(c, kKindDigits[k], kCommonNames[k], kinds[k].audio);
        ReadVideo(c, kKindDigits[k], kCommonNames[k], false, kinds[k].common);
    }
    for (int tier = 0; tier < 3; ++tier) {
        const json_t* t = json_object_get(c, kTierKeys[tier]);
        if (!json_is_object(t)) {
            ONAIR_LOGE("parseConfig config(%s) is none.", kTierKeys[tier]);
            // A missing tier is logged and skipped with its settings unchanged; the remaining
            // tiers are still read and the function still returns true.
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            ReadVideo(t, kKindDigits[k], kTierNames[tier][k], true, Tier(kinds[k], tier));
        }
    }
    return true;
}

}  // namespace VKLIVE_INTER
