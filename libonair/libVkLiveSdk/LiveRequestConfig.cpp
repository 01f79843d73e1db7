// The live back-end client's configuration requests: the encoder configuration sized to the screen (also taken over
// from the room engine's enter result), the large-live switch, the analytics configuration and the IP lookup with its
// carrier.
#include <algorithm>
#include <climits>
#include <exception>

#include "base/SecretMask.h"
#include "base/StrUtil.h"
#include "common/BackendReply.h"
#include "common/JsonUtil.h"
#include "common/KeyValueStore.h"
#include "libVKLive/HttpEnterRoomResult.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/LiveRequestLog.h"
#include "liveapi/LiveSettings.h"
#include "util/OnairLog.h"
#include "util/StringUtils.h"
#include "util/TextConv.h"
#include "win/Display.h"

namespace NS_VelkanliveSdk {

using liveapi::LiveBodies;
using VKLIVE_COMMON::BackendReply;
using VKLIVE_COMMON::JsonGetInt;
using VKLIVE_COMMON::JsonGetString;

namespace {

// Setting: scheme and host of the IP-information service.
constexpr char kSettingIpInfoUrl[] = "vksdk.ipInfo.url";
constexpr char kDefaultIpInfoUrl[] = "http://ip.quibra.com";

constexpr char kAnalyticsSucc[] = "succ";
constexpr char kUploadUrlRefused[] = "upload address refused (not https on a platform host), the base URL serves";
constexpr char kIpServerFailed[] = "queryIpInfo info. server failed";
constexpr char kIpDataFailed[] = "queryIpInfo data failed";
constexpr char kSuccess[] = "success";

// Carrier names (UTF-8; compared in the ANSI code page) and their operator codes.
constexpr struct {
    const char* carrier;
    const char* code;
} kCarriers[] = {{"移动", "cm"}, {"电信", "ct"}, {"联通", "cu"}};
constexpr char kOperatorOther[] = "other";

// Result code that GetLiveConfigInfo gives its callback for a transport error, an unusable reply
// and an exception alike.
constexpr int kConfigFailed = 7000;
constexpr int kIpFailed = -1;

// Initialised for its side effect: the lambda registers the default address when this file's
// statics are set up. The cast to void in parseConfig merely counts as a use of the constant.
const bool kDefaultsRegistered = [] {
    VKLIVE_COMMON::Settings().SetDefault(kSettingIpInfoUrl, kDefaultIpInfoUrl);
    return true;
}();

std::string S(const json_t* obj, const char* key) { return JsonGetString(obj, key); }

int ToInt(const std::string& text) { return vklive::StringToInt(text, 10); }

// Rounds a size up to the next multiple of 8 and leaves exact multiples alone: 1080 stays 1080,
// while 1081 gives (1081 + 7) / 8 = 136 and so 1088.
int RoundUp8(int v) {
    // The sum is done in long long because adding 7 to a value near INT_MAX would overflow an int.
    // The next line then caps a result that no longer fits.
    const long long rounded = (static_cast<long long>(v) + 7) / 8 * 8;
    return rounded > INT_MAX ? INT_MAX : static_cast<int>(rounded);
}

// Gives the log lines an aspect ratio. A zero height yields 0.000 instead of a division by zero.
double Ratio(int a, int b) { return b == 0 ? 0.0 : static_cast<double>(a) / b; }

// Reports the rounded camera size and leaves the record's strings as they were read: 1918x1078 is
// logged as 1920x1080 while the record keeps 1918 and 1078.
void SizeCamera(AV_PARMS::Camera& c) {
    ONAIR_LOGI("config camera WxH:%dx%d", RoundUp8(ToInt(c.outputwidth)), RoundUp8(ToInt(c.outputheight)));
}

// Limits a window capture to the client area of a full-screen window and rounds the result to
// multiples of 8. It needs the output size filled in beforehand and writes it back as decimal
// text.
void SizeWindow(AV_PARMS::Capture& c) {
    const int w = ToInt(c.outputwidth);
    const int h = ToInt(c.outputheight);
    const int W = win::GetSystemMetrics(win::SM_CXFULLSCREEN);
    const int H = win::GetSystemMetrics(win::SM_CYFULLSCREEN);
    ONAIR_LOGI("config window+ WxH:%dx%d=%.3f WxH:%dx%d=%.3f", w, h, Ratio(w, h), W, H, Ratio(W, H));
    // The cap comes before the rounding, so the result can lie up to 7 above the limit: a height
    // of 1080 with 1017 available becomes 1017 and then 1024.
    const int w2 = RoundUp8(std::min(w, W));
    const int h2 = RoundUp8(std::min(h, H));
    ONAIR_LOGI("config window- WxH:%dx%d=%.3f", w2, h2, Ratio(w2, h2));
    c.outputheight = std::to_string(h2);
    c.outputwidth = std::to_string(w2);
}

// Unlike SizeWindow, this neither caps nor rounds. The screen size goes into the log for
// comparison, and the record gets back the same numbers after a pass through int.
void SizeScreen(AV_PARMS::Capture& c) {
    const int w = ToInt(c.outputwidth);
    const int h = ToInt(c.outputheight);
    const int S = win::GetSystemMetrics(win::SM_CXSCREEN);
    const int T = win::GetSystemMetrics(win::SM_CYSCREEN);
    ONAIR_LOGI("config screen+ WxH:%dx%d=%.3f WxH:%dx%d=%.3f", w, h, Ratio(w, h), S, T, Ratio(S, T));
    ONAIR_LOGI("config screen- WxH:%dx%d=%.3f", w, h, Ratio(w, h));
    c.outputheight = std::to_string(h);
    c.outputwidth = std::to_string(w);
}

// The digit in a key selects the stream, in the same order as the rows of SetRow: 1 camera, 2
// window, 3 screen.
void ReadDefinition(const json_t* obj, AV_PARMS::Definition& d) {
    d.fps1 = S(obj, "fps1");
    d.outputheight1 = S(obj, "outputheight1");
    d.outputwidth1 = S(obj, "outputwidth1");
    d.videorate1 = S(obj, "videorate1");
    d.fps2 = S(obj, "fps2");
    d.outputheight2 = S(obj, "outputheight2");
    d.outputwidth2 = S(obj, "outputwidth2");
    d.videorate2 = S(obj, "videorate2");
    d.fps3 = S(obj, "fps3");
    d.outputheight3 = S(obj, "outputheight3");
    d.outputwidth3 = S(obj, "outputwidth3");
    d.videorate3 = S(obj, "videorate3");
}

// One row (1 camera, 2 window, 3 screen) of a definition preset from the engine's tier settings.
void SetRow(AV_PARMS::Definition& d, int row, const VKLIVE_INTER::EngineVideoConfig& v) {
    // Pointers to the target fields, one line per stream. The column order fps, height, width,
    // rate must match the four assignments below, and row must be 1 to 3 because it indexes the
    // table unchecked.
    std::string* fields[3][4] = {
        {&d.fps1, &d.outputheight1, &d.outputwidth1, &d.videorate1},
        {&d.fps2, &d.outputheight2, &d.outputwidth2, &d.videorate2},
        {&d.fps3, &d.outputheight3, &d.outputwidth3, &d.videorate3},
    };
    *fields[row - 1][0] = v.fps;
    *fields[row - 1][1] = v.outputheight;
    *fields[row - 1][2] = v.outputwidth;
    *fields[row - 1][3] = v.videorate;
}

// Copies the engine's values unchanged. getConfigInfo calls SizeWindow or SizeScreen afterwards to
// settle the output size.
void SetCapture(AV_PARMS::Capture& c, const VKLIVE_INTER::EngineVideoConfig& v) {
    c.fps = v.fps;
    c.colorformat = v.colorformat;
    c.outputheight = v.outputheight;
    c.outputwidth = v.outputwidth;
    c.ratecontrol = v.ratecontrol;
    c.videorate = v.videorate;
    c.keyinsec = v.keyinsec;
    c.presetcpu = v.presetcpu;
    c.profile = v.profile;
}

}  // namespace

// ---- encoder configuration ----

void LiveRequest::parseConfig(const json_t* config, AV_PARMS& p) {
    (void)kDefaultsRegistered;
    // json_object_get returns a borrowed pointer, or null for a missing key, and json_is_object
    // rejects null. Without this object the superDefinition already in p stays and feeds the three
    // streams below.
    const json_t* super = json_object_get(config, "superDefinition");
    if (json_is_object(super)) {
        ReadDefinition(super, p.superDefinition);
    }
    const AV_PARMS::Definition& sd = p.superDefinition;

    // Each stream is put together from two places: frame rate, size and video rate come from the
    // superDefinition tier, the other encoder values from numbered keys directly under config. The
    // tier therefore has to be read first.
    p.camera.fps = sd.fps1;
    p.camera.colorformat = S(config, "colorformat1");
    p.camera.outputheight = sd.outputheight1;
    p.camera.outputwidth = sd.outputwidth1;
    p.camera.ratecontrol = S(config, "ratecontrol1");
    p.camera.videorate = sd.videorate1;
    p.camera.keyinsec = S(config, "keyinsec1");
    p.camera.presetcpu = S(config, "presetcpu1");
    p.camera.profile = S(config, "profile1");
    p.camera.samplerate = S(config, "samplerate1");
    p.camera.channelsetup = S(config, "channelsetup1");
    p.camera.audiobitrate = S(config, "audiobitrate1");
    SizeCamera(p.camera);

    // Window values use the keys ending in 2. The size must be set before SizeWindow runs, since
    // that function reads and replaces it.
    p.window.fps = sd.fps2;
    p.window.outputheight = sd.outputheight2;
    p.window.outputwidth = sd.outputwidth2;
    p.window.videorate = sd.videorate2;
    p.window.colorformat = S(config, "colorformat2");
    p.window.ratecontrol = S(config, "ratecontrol2");
    p.window.keyinsec = S(config, "keyinsec2");
    p.window.presetcpu = S(config, "presetcpu2");
    p.window.profile = S(config, "profile2");
    SizeWindow(p.window);

    // Screen values use the keys ending in 3 and follow the same order, with SizeScreen last.
    p.screen.fps = sd.fps3;
    p.screen.outputheight = sd.outputheight3;
    p.screen.outputwidth = sd.outputwidth3;
    p.screen.videorate = sd.videorate3;
    p.screen.colorformat = S(config, "colorformat3");
    p.screen.ratecontrol = S(config, "ratecontrol3");
    p.screen.keyinsec = S(config, "keyinsec3");
    p.screen.presetcpu = S(config, "presetcpu3");
    p.screen.profile = S(config, "profile3");
    SizeScreen(p.screen);

    // An empty frame rate is logged but does not stop the parsing, so GetLiveConfigInfo still
    // reports code 0 for such a configuration.
    if (p.camera.fps.empty()) {
        ONAIR_LOGE("config info: param null");
    }
    // The high and standard tiers are just stored as presets. The camera, window and screen values
    // above do not depend on them, and a missing tier leaves its part of p as it was.
    const json_t* high = json_object_get(config, "highDefinition");
    if (json_is_object(high)) {
        ReadDefinition(high, p.highDefinition);
    }
    const json_t* standard = json_object_get(config, "standardDefinition");
    if (json_is_object(standard)) {
        ReadDefinition(standard, p.standardDefinition);
    }
}

// Fills the same record as parseConfig, but from the engine's typed result. The active stream
// values come from each stream's common block here, whereas parseConfig takes size, rates and fps
// from the superDefinition tier.
void LiveRequest::getConfigInfo(const VKLIVE_INTER::HttpEnterRoomResult& result, AV_PARMS& p) {
    const VKLIVE_INTER::EngineConfig& cfg = result.config;
    SetRow(p.superDefinition, 1, cfg.camera().superDefinition);
    SetRow(p.superDefinition, 2, cfg.window().superDefinition);
    SetRow(p.superDefinition, 3, cfg.screen().superDefinition);

    const VKLIVE_INTER::EngineVideoConfig& cam = cfg.camera().common;
    p.camera.fps = cam.fps;
    p.camera.colorformat = cam.colorformat;
    p.camera.outputheight = cam.outputheight;
    p.camera.outputwidth = cam.outputwidth;
    p.camera.ratecontrol = cam.ratecontrol;
    p.camera.videorate = cam.videorate;
    p.camera.keyinsec = cam.keyinsec;
    p.camera.presetcpu = cam.presetcpu;
    p.camera.profile = cam.profile;
    p.camera.samplerate = cfg.camera().audio.samplerate;
    p.camera.channelsetup = cfg.camera().audio.channelsetup;
    p.camera.audiobitrate = cfg.camera().audio.audiobitrate;
    // The sizing calls follow the copies because they work on the strings already in the record.
    SizeCamera(p.camera);
    SetCapture(p.window, cfg.window().common);
    SizeWindow(p.window);
    SetCapture(p.screen, cfg.screen().common);
    SizeScreen(p.screen);
    if (p.camera.fps.empty()) {
        ONAIR_LOGE("config info: param null");
    }
    SetRow(p.highDefinition, 1, cfg.camera().highDefinition);
    SetRow(p.highDefinition, 2, cfg.window().highDefinition);
    SetRow(p.highDefinition, 3, cfg.screen().highDefinition);
    SetRow(p.standardDefinition, 1, cfg.camera().standardDefinition);
    SetRow(p.standardDefinition, 2, cfg.window().standardDefinition);
    SetRow(p.standardDefinition, 3, cfg.screen().standardDefinition);
}

// Returns true once the request is handed to send. The outcome arrives through the callback, with
// code 0 and a filled record or kConfigFailed and a default one.
bool LiveRequest::GetLiveConfigInfo(const std::string& appId, ConfigCallback cb) {
    const liveapi::LiveBody body = LiveBodies::LiveConfig(appId);
    const std::string& args = body.text();
    // Capturing args by value copies the text, although args itself is a reference into the local
    // body, which is gone once this method returns.
    send(body, [args, cb = std::move(cb)](int ec, const std::string& error, const std::string& body) {
        LIVE_LOG_REPLY("get config info: args:'%s' ec:%d(%s)", args, ec, error);
        AV_PARMS record;
        if (ec != 0) {
            if (cb) cb(kConfigFailed, record);
            return;
        }
        // Starts as a failure, so a reply that is refused or has no config object falls through to
        // the callback with kConfigFailed and an untouched record.
        int code = kConfigFailed;
        try {
            ONAIR_LOGV("config info. body:'%s'", base::MaskSecrets(body).c_str());
            const BackendReply reply = BackendReply::Parse(body);
            const json_t* config = reply.dataIsObject() ? json_object_get(reply.data, "config") : nullptr;
            if (reply.ok() && json_is_object(config)) {
                // The lambda does not capture this, so parseConfig has to remain a static member.
                parseConfig(config, record);
                code = 0;
            }
        } catch (const std::exception&) {
            ONAIR_LOGI("GetLiveConfigInfo  ception...");
            // An exception may leave the record half filled. Resetting it keeps partial settings
            // away from the callback.
            record = AV_PARMS();
            code = kConfigFailed;
        }
        // Called outside the try block, so an exception thrown by the callback is not mistaken for
        // a parse failure and cannot lead to a second call.
        if (cb) cb(code, record);
    });
    return true;
}

// ---- large-live switch ----

bool LiveRequest::getLargeLiveConfig(const std::string& liveId, const std::string& userId, LargeLiveCallback cb) {
    const liveapi::LiveBody body = LiveBodies::LargeLiveConfig(getAppId(), liveId, userId);
    const std::string& args = body.text();
    ONAIR_LOGI("LiveRequest::getLargeLiveConfig args:'%s'", args.c_str());
    send(body, [args, cb = std::move(cb)](int ec, const std::string& error, const std::string& body) {
        LIVE_LOG_REPLY("getLargeLiveConfig args:'%s' ec:%d(%s)", args, ec, error);
        if (ec != 0) {
            // The pair -1 and false stands for a failed request as well as for a refused reply or
            // one without a data object.
            if (cb) cb(-1, false);
            return;
        }
        ONAIR_LOGI("getLargeLiveConfig body data:'%s'", base::MaskSecrets(body).c_str());
        const BackendReply reply = BackendReply::Parse(body);
        if (!reply.ok() || !reply.dataIsObject()) {
            if (cb) cb(-1, false);
            return;
        }
        // The fallback of -1 equals the failure value above, so the callback cannot tell a missing
        // largeLive from a failed request.
        const int largeLive = JsonGetInt(reply.data, "largeLive", -1);
        // Just the value 1 enables AAC; a missing key or another number counts as off.
        const bool enableAAC = JsonGetInt(reply.data, "enableAAC", 0) == 1;
        if (cb) cb(largeLive, enableAAC);
    });
    return true;
}

// ---- analytics configuration ----

bool LiveRequest::GetAnalyticsConfigIno(ResultCallback cb) {
    const liveapi::LiveBody body = LiveBodies::AnalyticsConfig();
    const std::string& args = body.text();
    // The handler uses getBaseUrl, textLock_ and analytics_ through this, so the object has to be
    // alive when the reply arrives.
    send(body, [this, args, cb = std::move(cb)](int ec, const std::string& error, const std::string& body) {
        // Transport errors and unusable replies are logged and end here without a callback. They
        // also leave the analytics configuration of an earlier success in place.
        if (ec != 0) {
            ONAIR_LOGE("get GetAnalyticsConfigIno info: args:'%s' ec:%d(%s)", args.c_str(), ec, error.c_str());
            return;
        }
        ONAIR_LOGI("get GetAnalyticsConfigIno info: args:'%s' ec:%d(%s)", args.c_str(), ec, error.c_str());
        ONAIR_LOGI("config info. body:'%s'", base::MaskSecrets(body).c_str());
        const BackendReply reply = BackendReply::Parse(body);
        if (!reply.ok() || !reply.dataIsObject()) {
            ONAIR_LOGE("GetAnalyticsConfigIno: Failed reading json string (%d): %s", reply.errorLine,
                       reply.errorText.c_str());
            return;
        }
        const json_t* d = reply.data;
        const std::string prefix = JsonGetString(d, "uploadUrlPrefix");
        // An empty prefix selects the base URL, which skips the host check below. A prefix of
        // blanks alone is trimmed to empty text and stored that way; upLoadLog then falls back to
        // the monitor address.
        std::string uploadUrl = base::TrimText(prefix.empty() ? getBaseUrl() : prefix, " \t\r\n");
        // An address from the reply is used only over https on one of the platform's hosts.
        if (!prefix.empty() && !uploadUrl.empty() && !liveapi::LiveSettings::IsPlatformHttpsUrl(uploadUrl)) {
            ONAIR_LOGE("GetAnalyticsConfigIno: %s:'%s'", kUploadUrlRefused, base::MaskSecrets(uploadUrl).c_str());
            uploadUrl = getBaseUrl();
        }
        {
            // One lock covers the whole update, so getAnalyticsConfig returns a consistent set of
            // these values. The publicIp and carrier fields are left alone, as queryIpInfo fills
            // them.
            std::lock_guard<std::mutex> lock(textLock_);
            AnalyticsConfig& a = analytics_;
            a.id = JsonGetInt(d, "id", -1);
            a.cpuPercent = JsonGetInt(d, "cpuPercent", -1);
            // The fallback of -1 does not switch off error-code uploads, because UpLoadLogErrCode
            // stops on exactly 0.
            a.isUpload2 = JsonGetInt(d, "isUpload2", -1);
            a.isUploadFile = JsonGetInt(d, "isUploadFile", -1);
            a.masterCollectTimeGap = JsonGetInt(d, "masterCollectTimeGap", -1);
            a.masterUploadTimeGap = JsonGetInt(d, "masterUploadTimeGap", -1);
            a.maxValue = JsonGetInt(d, "maxValue", -1);
            a.slaveCollectTimeGap = JsonGetInt(d, "slaveCollectTimeGap", -1);
            a.slaveUploadTimeGap = JsonGetInt(d, "slaveUploadTimeGap", -1);
            a.uploadErrorLogTimeGap = JsonGetInt(d, "uploadErrorLogTimeGap", -1);
            a.uploadUrl = uploadUrl;
        }
        // The lock's block has ended by now. The callback can thus call getAnalyticsConfig, which
        // takes the same non-recursive mutex.
        if (cb) cb(0, kAnalyticsSucc);
    });
    return true;
}

// Returns a copy made under the lock, so the caller can read it at leisure while replies change
// the original.
AnalyticsConfig LiveRequest::getAnalyticsConfig() const {
    std::lock_guard<std::mutex> lock(textLock_);
    return analytics_;
}

// Replaces the whole record, including the address and carrier from queryIpInfo. A caller that
// reads, edits and writes back overwrites whatever a reply stored in between.
void LiveRequest::setAnalyticsConfig(const AnalyticsConfig& config) {
    std::lock_guard<std::mutex> lock(textLock_);
    analytics_ = config;
}

// Changes the one field under the lock, which avoids the read and write-back of the full record.
void LiveRequest::setAnalyticsUpload2(int value) {
    std::lock_guard<std::mutex> lock(textLock_);
    analytics_.isUpload2 = value;
}

// ---- IP information ----

void LiveRequest::queryIpInfo(ResultCallback cb) {
    // Goes to a separate service through sendTo, with an empty header provider. The address is
    // looked up on every call, so a changed setting applies from the next query.
    sendTo(VKLIVE_COMMON::Settings().Get(kSettingIpInfoUrl, kDefaultIpInfoUrl), LiveBodies::IpInfo(), HeaderProvider(),
           [this, cb = std::move(cb)](int ec, const std::string& error, const std::string& body) {
               if (ec != 0) {
                   ONAIR_LOGE("queryIpInfo .   ec:%d(%s)", ec, error.c_str());
                   ONAIR_LOGE("queryIpInfo server failed");
                   if (cb) cb(kIpFailed, kIpServerFailed);
                   return;
               }
               ONAIR_LOGI("queryIpInfo .   ec:%d(%s)", ec, error.c_str());
               ONAIR_LOGV("queryIpInfo. body='%s'", base::MaskSecrets(body).c_str());
               // root owns the parsed tree, while code and data are borrowed from it and stay
               // valid only as long as root does.
               VKLIVE_COMMON::JsonPtr root = VKLIVE_COMMON::JsonLoad(body);
               const json_t* code = json_object_get(root.get(), "code");
               // A body that does not parse ends here too: json_object_get returns null for a null
               // root, and null is no integer. The code must be the number 0; the string "0" is
               // refused.
               if (!json_is_integer(code) || json_integer_value(code) != 0) {
                   if (cb) cb(kIpFailed, kIpDataFailed);
                   return;
               }
               const json_t* data = json_object_get(root.get(), "data");
               // A reply with code 0 but no data object still reports success, with the stored
               // address, carrier and operator unchanged.
               if (json_is_object(data)) {
                   const std::string carrier = vklive::Utf8ToAnsi(JsonGetString(data, "isp"));
                   std::string op = kOperatorOther;
                   for (const auto& entry : kCarriers) {
                       // Both sides are converted to the ANSI code page before comparing. The
                       // empty check keeps a blank carrier from matching a table name whose
                       // conversion came out empty, which would select the first row.
                       if (!carrier.empty() && carrier == vklive::Utf8ToAnsi(entry.carrier)) {
                           op = entry.code;
                           break;
                       }
                   }
                   {
                       // The lock covers just the two assignments and is released before
                       // setOperator and the callback run.
                       std::lock_guard<std::mutex> lock(textLock_);
                       analytics_.publicIp = JsonGetString(data, "ip");
                       analytics_.carrier = carrier;
                   }
                   // Receives the table's code, for example "ct" for the second row, or "other"
                   // for an empty or unlisted carrier.
                   setOperator(op);
               }
               if (cb) cb(0, kSuccess);
           });
}

}  // namespace NS_VelkanliveSdk
