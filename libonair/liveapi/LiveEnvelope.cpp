// The room engine's reading of the live back end's reply envelope.
#include "liveapi/LiveEnvelope.h"

#include "util/OnairLog.h"
#include "util/StringUtils.h"

namespace liveapi {

namespace {

constexpr char kRequestFailedText[] = "request failed";
constexpr char kJsonParseText[] = "json parse error";
constexpr char kRspCodeText[] = "rsp code error";
constexpr char kDataNoneText[] = "rsp data is none";
constexpr int kCodeRefused1 = 20003;
constexpr int kCodeRefused2 = 20004;

}  // namespace

LiveEnvelope::Outcome LiveEnvelope::Read(int ec, const std::string& error, const std::string& body,
                                         const std::string& args) {
    Outcome out;
    if (ec != 0) {
        ONAIR_LOGE("httpJsonAsyn request(%s) failded ec:%d(%s)", args.c_str(), ec, error.c_str());
        out.code = kRequestFailed;
        out.text = kRequestFailedText;
        return out;
    }
    ONAIR_LOGV("httpJsonAsyn body:'%s'", body.c_str());
    out.reply = VKLIVE_COMMON::BackendReply::Parse(body);
    if (!out.reply.root) {
        ONAIR_LOGE("httpJsonAsyn json parse error. line:%d info:'%s'/'%s'", out.reply.errorLine,
                   out.reply.errorSource.c_str(), out.reply.errorText.c_str());
        out.code = kJsonParse;
        out.text = kJsonParseText;
        return out;
    }
    const int code = vklive::StringToInt(out.reply.code, 10);
    if (code != 0) {
        ONAIR_LOGE("httpJsonAsyn rsp code:%d/%d", code,
                   (code == kCodeRefused1 || code == kCodeRefused2) ? kRefused : code);
        out.code = code;
        out.text = kRspCodeText;
        return out;
    }
    const json_t* data = out.reply.data;
    if (!json_is_object(data) && !json_is_array(data)) {
        ONAIR_LOGE("httpJsonAsyn data is none body:'%s'", body.c_str());
        out.data = data;
        out.code = kDataNone;
        out.text = kDataNoneText;
        return out;
    }
    out.data = data;
    return out;
}

}  // namespace liveapi
