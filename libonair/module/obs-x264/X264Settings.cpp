// The "obs_x264" settings algorithm.
#include "module/obs-x264/X264Settings.h"

#include <media-io/video-io.h>
#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "util/OnairLog.h"

namespace onair_modules {

namespace {

// Turns the encoder's libobs settings into x264 parameters, in steps where a later one overwrites
// an earlier one. On the first run the preset and tune lay the base; then the engine's own values
// go on top, then the free "x264opts" words, and last the profile. A later run skips preset, tune
// and profile and works on the parameters already there. InputFormat is shared with the encoder's
// video info callback, so that both pick the colour format by one rule.
constexpr char kPreset[] = "preset";
constexpr char kProfile[] = "profile";
constexpr char kTune[] = "tune";
constexpr char kOptions[] = "x264opts";
constexpr char kRateControl[] = "rate_control";
constexpr char kBitrate[] = "bitrate";
constexpr char kBufferSize[] = "buffer_size";
constexpr char kKeyintSec[] = "keyint_sec";
constexpr char kCrf[] = "crf";
constexpr char kUseBufsize[] = "use_bufsize";
constexpr char kVfr[] = "vfr";
constexpr char kCbr[] = "cbr";
constexpr char kFallbackPreset[] = "veryfast";
constexpr char kOpenclAlias[] = "opencl_is_experimental_and_potentially_unstable";
constexpr char kOpencl[] = "opencl";
constexpr char kBt709[] = "bt709";
constexpr char kUndef[] = "undef";
constexpr char kOn[] = "on";
constexpr char kOff[] = "off";
constexpr size_t kLogBufferSize = 1024;

// InList compares exactly, so "Fast" or a combined tune such as "film,grain" counts as invalid.
const char* const kPresets[] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                "medium",    "slow",      "slower",   "veryslow", "placebo"};
const char* const kTunes[] = {"film", "animation", "grain", "stillimage", "psnr", "ssim", "fastdecode", "zerolatency"};
// Checked only for a profile word in "x264opts"; the profile setting itself goes to x264, which
// judges it.
const char* const kProfiles[] = {"baseline", "main", "high", "high10", "high422", "high444"};
// Option names the settings own or x264 must not see.
const char* const kSkippedOptions[] = {"preset", "profile", "tune", "fps", "force-cfr", "width", "height", "opencl"};

enum class Mode { CBR, ABR, VBR, CRF };
const char* ModeText(Mode mode) {
    switch (mode) {
        case Mode::ABR:
            return "ABR";
        case Mode::VBR:
            return "VBR";
        case Mode::CRF:
            return "CRF";
        case Mode::CBR:
            break;
    }
    return "CBR";
}

template <size_t N>
bool InList(const char* const (&list)[N], const std::string& value) {
    for (const char* item : list)
        if (value == item) return true;
    return false;
}

// Splits at any run of white space; null or blank text gives an empty list.
std::vector<std::string> SplitWords(const char* text) {
    std::vector<std::string> words;
    std::istringstream in(text != nullptr ? text : "");
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

// A word "name=value" with both parts; false for words skipped.
bool SplitOption(const std::string& word, std::string* name, std::string* value) {
    if (word.empty() || word[0] == '=') return false;
    // Only the first equals sign splits: "a=b=c" gives "a" and "b=c". Words such as "crf=" or
    // "fast" are skipped.
    const size_t eq = word.find('=');
    if (eq == std::string::npos || eq + 1 == word.size()) return false;
    *name = word.substr(0, eq);
    *value = word.substr(eq + 1);
    return true;
}

// Matches x264's log callback; lines longer than 1023 characters are cut.
void LogX264(void*, int, const char* format, va_list args) {
    char line[kLogBufferSize];
    std::vsnprintf(line, sizeof(line), format, args);
    ONAIR_LOGI("%s", line);
}

// The position in x264's null-ended table is the number the stream carries: "bt709" gives 1 and
// "undef" gives 2. An unknown name gives 0.
int NameIndex(const char* const* names, const char* name) {
    for (int i = 0; names[i] != nullptr; ++i)
        if (std::strcmp(names[i], name) == 0) return i;
    return 0;
}

// Step 2: preset, profile and tune words of "x264opts" override the settings' strings.
void ApplyOverrides(const std::vector<std::string>& words, std::string* preset, std::string* profile,
                    std::string* tune) {
    // The last valid word wins. An invalid one is logged and leaves the string as it was, so
    // "preset=slow preset=foo" ends as "slow". Names ignore case, values do not.
    for (const std::string& word : words) {
        std::string name, value;
        if (!SplitOption(word, &name, &value)) continue;
        std::string* target = nullptr;
        bool valid = false;
        if (strcasecmp(name.c_str(), kPreset) == 0) {
            target = preset;
            valid = InList(kPresets, value);
        } else if (strcasecmp(name.c_str(), kProfile) == 0) {
            target = profile;
            valid = InList(kProfiles, value);
        } else if (strcasecmp(name.c_str(), kTune) == 0) {
            target = tune;
            valid = InList(kTunes, value);
        }
        if (target == nullptr) continue;
        if (!valid) {
            ONAIR_LOGW("Invalid %s: %s", name.c_str(), value.c_str());
            continue;
        }
        *target = value;
    }
    if (!preset->empty()) ONAIR_LOGI("preset: %s", preset->c_str());
    if (!profile->empty()) ONAIR_LOGI("profile: %s", profile->c_str());
    if (!tune->empty()) ONAIR_LOGI("tune: %s", tune->c_str());
}

// Step 3: x264's preset and tune; false when x264 refuses them.
bool ApplyPreset(x264_param_t* params, const std::string& preset, const std::string& tune) {
    bool presetValid = true, tuneValid = true;
    if (!preset.empty() && !InList(kPresets, preset)) {
        ONAIR_LOGW("Invalid %s: %s", kPreset, preset.c_str());
        presetValid = false;
    }
    if (!tune.empty() && !InList(kTunes, tune)) {
        ONAIR_LOGW("Invalid %s: %s", kTune, tune.c_str());
        tuneValid = false;
    }
    // No preset passes null, which leaves x264's defaults, while an unknown one becomes
    // "veryfast". An unknown tune is dropped.
    const char* presetArg = presetValid ? (preset.empty() ? nullptr : preset.c_str()) : kFallbackPreset;
    const char* tuneArg = tuneValid && !tune.empty() ? tune.c_str() : nullptr;
    // This call resets the whole parameter set first, so it has to come before every other step
    // and must not run on an update.
    return x264_param_default_preset(params, presetArg, tuneArg) == 0;
}

void ApplyEngineSettings(x264_param_t* params, obs_encoder_t* encoder, obs_data_t* settings) {
    video_t* video = obs_encoder_video(encoder);
    const struct video_output_info* voi = video != nullptr ? video_output_get_info(video) : nullptr;
    // Sets the colour format from the preferred format, then the video output's; the switch below
    // maps it to x264's number.
    const enum video_format format =
        X264Settings::InputFormat(encoder, voi != nullptr ? voi->format : VIDEO_FORMAT_NONE);
    const uint32_t fpsNum = voi != nullptr ? voi->fps_num : 30;
    // The rate divides the keyframe interval below, so a zero denominator is replaced by 1.
    const uint32_t fpsDen = voi != nullptr && voi->fps_den != 0 ? voi->fps_den : 1;

    std::string rateControl = obs_data_get_string(settings, kRateControl);
    int bitrate = static_cast<int>(obs_data_get_int(settings, kBitrate));
    int bufferSize = static_cast<int>(obs_data_get_int(settings, kBufferSize));
    const int keyintSec = static_cast<int>(obs_data_get_int(settings, kKeyintSec));
    int crf = static_cast<int>(obs_data_get_int(settings, kCrf));
    const int width = static_cast<int>(obs_encoder_get_width(encoder));
    const int height = static_cast<int>(obs_encoder_get_height(encoder));
    const bool useBufsize = obs_data_get_bool(settings, kUseBufsize);
    const bool vfr = obs_data_get_bool(settings, kVfr);
    // The old boolean setting wins over "rate_control" when it is true.
    if (obs_data_get_bool(settings, kCbr)) {
        ONAIR_LOGW(
            "\"cbr\" setting has been deprecated for all encoders!  Please set \"rate_control\" to \"CBR\" instead.  "
            "Forcing CBR mode.  (Note to all: this is why you shouldn't use strings for common settings)");
        rateControl = "CBR";
    }

    // Text that matches no mode, the empty string included, ends in the last branch and means CBR.
    Mode mode = Mode::CBR;
    if (strcasecmp(rateControl.c_str(), "ABR") == 0) {
        mode = Mode::ABR;
        crf = 0;
    } else if (strcasecmp(rateControl.c_str(), "VBR") == 0) {
        mode = Mode::VBR;
    } else if (strcasecmp(rateControl.c_str(), "CRF") == 0) {
        mode = Mode::CRF;
        // Zero turns x264's bitrate limit off. The buffer size is cleared as well, because
        // "use_bufsize" would otherwise pass it on.
        bitrate = 0;
        bufferSize = 0;
    } else {
        crf = 0;
    }

    // 2 seconds at 30000/1001 frames give 60000 / 1001 = 59 frames, rounded down. Zero leaves the
    // value already in the parameters, which on a first run is the preset's.
    if (keyintSec != 0) params->i_keyint_max = static_cast<int>(static_cast<unsigned>(keyintSec) * fpsNum / fpsDen);
    params->rc.i_vbv_max_bitrate = bitrate;
    // Bitrate and buffer are in kilobits, so without a custom size the buffer holds one second:
    // 2500 for a bitrate of 2500.
    params->rc.i_vbv_buffer_size = useBufsize ? bufferSize : bitrate;
    params->rc.i_bitrate = bitrate;
    params->i_width = width;
    params->i_height = height;
    params->i_fps_num = fpsNum;
    params->i_fps_den = fpsDen;
    params->pf_log = LogX264;
    params->p_log_private = encoder;
    params->i_log_level = X264_LOG_WARNING;

    // These values replace what the preset or tune chose: no lookahead, no B-frames, and threads
    // that work on whole frames. The option words run later and can still change them.
    params->rc.i_lookahead = 0;
    params->i_sync_lookahead = 0;
    params->i_bframe = 0;
    params->b_sliced_threads = 0;
    params->b_vfr_input = 0;
    params->rc.b_mb_tree = 0;
    params->i_avcintra_class = 0;

    const enum video_colorspace space = voi != nullptr ? voi->colorspace : VIDEO_CS_DEFAULT;
    // Any colour space other than 709 is marked as undefined in the stream.
    const char* colour = space == VIDEO_CS_709 ? kBt709 : kUndef;
    params->vui.i_transfer = NameIndex(x264_transfer_names, colour);
    params->vui.i_colmatrix = NameIndex(x264_colmatrix_names, colour);
    params->vui.i_colorprim = NameIndex(x264_colorprim_names, colour);
    params->vui.b_fullrange = voi != nullptr && voi->range == VIDEO_RANGE_FULL ? 1 : 0;

    // VBR is constant quality held under the bitrate limit set above; CRF is the same method
    // without the limit.
    if (mode == Mode::VBR || mode == Mode::CRF) {
        params->rc.i_rc_method = X264_RC_CRF;
    } else {
        params->rc.i_rc_method = X264_RC_ABR;
        // Filler pads the stream up to the rate when a picture needs fewer bits. It is what sets
        // CBR apart from ABR here.
        if (mode == Mode::CBR) params->rc.b_filler = 1;
    }
    params->rc.f_rf_constant = static_cast<float>(crf);

    switch (format) {
        case VIDEO_FORMAT_I420:
            params->i_csp = X264_CSP_I420;
            break;
        case VIDEO_FORMAT_I444:
            params->i_csp = X264_CSP_I444;
            break;
        // InputFormat returns only I420, I444 or NV12, so this case stands for NV12.
        default:
            params->i_csp = X264_CSP_NV12;
            break;
    }

    ONAIR_LOGI(
        "settings:\n\trate_control: %s\n\tbitrate:      %d\n\tbuffer size:  %d\n\tcrf:          %d\n\tfps_num:      "
        "%d\n\tfps_den:      %d\n\twidth:        %d\n\theight:       %d\n\tkeyint:       %d\n\tvfr:          %s\n",
        ModeText(mode), params->rc.i_bitrate, params->rc.i_vbv_buffer_size, static_cast<int>(params->rc.f_rf_constant),
        params->i_fps_num, params->i_fps_den, params->i_width, params->i_height, params->i_keyint_max,
        vfr ? kOn : kOff);
}

void ApplyOptions(x264_param_t* params, const std::vector<std::string>& words) {
    for (const std::string& word : words) {
        std::string name, value;
        if (!SplitOption(word, &name, &value)) continue;
        // Preset, profile and tune were handled before, and size and frame rate must match the
        // video output.
        if (InList(kSkippedOptions, name)) continue;
        // Renamed after the skip test, so the plain "opencl" is dropped while this long name gets
        // through.
        if (name == kOpenclAlias) name = kOpencl;
        // A refused option is logged and the rest still apply.
        if (x264_param_parse(params, name.c_str(), value.c_str()) != 0)
            ONAIR_LOGW("x264 param: %s failed", word.c_str());
    }
}

}  // namespace

// The encoder's preferred format comes first, then the caller's; when x264 is not given either,
// NV12 is the answer.
enum video_format X264Settings::InputFormat(obs_encoder_t* encoder, enum video_format current) {
    const auto usable = [](enum video_format f) {
        return f == VIDEO_FORMAT_I420 || f == VIDEO_FORMAT_NV12 || f == VIDEO_FORMAT_I444;
    };
    const enum video_format preferred = obs_encoder_get_preferred_video_format(encoder);
    if (usable(preferred)) return preferred;
    if (usable(current)) return current;
    return VIDEO_FORMAT_NV12;
}

// Fails only on a first run when x264 refuses the preset or tune; bad options and profiles are
// logged and passed over.
bool X264Settings::Apply(x264_param_t* params, obs_encoder_t* encoder, obs_data_t* settings, bool first) {
    std::string preset = obs_data_get_string(settings, kPreset);
    std::string profile = obs_data_get_string(settings, kProfile);
    std::string tune = obs_data_get_string(settings, kTune);
    const char* options = obs_data_get_string(settings, kOptions);
    const std::vector<std::string> words = SplitWords(options);
    ONAIR_LOGI("---------------------------------");

    bool ok = true;
    if (first) {
        ApplyOverrides(words, &preset, &profile, &tune);
        ok = ApplyPreset(params, preset, tune);
    }
    if (ok) {
        ApplyEngineSettings(params, encoder, settings);
        // Runs after the engine's settings so that a word such as "bframes=2" replaces the value
        // set there.
        ApplyOptions(params, words);
        if (options != nullptr && *options != '\0') ONAIR_LOGI("custom settings: %s", options);
        // Comes last because x264 adapts the finished parameters to the profile; an option set
        // afterwards could break its limits.
        if (first && !profile.empty() && x264_param_apply_profile(params, profile.c_str()) != 0)
            ONAIR_LOGW("Failed to set x264 profile '%s'", profile.c_str());
    }
    // Set after the options so that no word can turn it on: the encoder hands out the parameter
    // sets separately.
    params->b_repeat_headers = 0;
    return ok;
}

}  // namespace onair_modules
