// Test helpers for the live back-end client.
#include "LiveRequestTestSupport.h"

#include "common/KeyValueStore.h"
#include "util/CUtils.h"

namespace onair_test {

using NS_VelkanliveSdk::LiveRequest;

// XOR undoes itself, so base64-decoding the token and applying the same key gives `text` back.
// With key 0x01, 'A' (0x41) becomes 0x40.
std::string MakeInitToken(const std::string& text, unsigned char key) {
    std::string scrambled = text;
    for (char& c : scrambled) {
        c = static_cast<char>(static_cast<unsigned char>(c) ^ key);
    }
    // The length is passed explicitly because a byte equal to the key turns into zero, which would
    // end a C string early.
    return vklive::CUtils::base64_encode(reinterpret_cast<const unsigned char*>(scrambled.data()),
                                         static_cast<unsigned int>(scrambled.size()));
}

std::string MakeInitToken(const std::string& text) { return MakeInitToken(text, LiveRequest::initTokenKey()); }

// It stores nothing in Settings(), so a host setting written by a test is not undone here.
void ResetLiveRequest() {
    LiveRequest* lr = LiveRequest::getInstance();
    lr->resetTransport();
    lr->setEnv(1, false);
    lr->streamInfoClear();
    lr->setAppId("");
    lr->setImei("");
    lr->setLiveId("");
    lr->setOperator("other");
    lr->setPushHost("");
    lr->setPullHost("");
    lr->setIMAccountType("");
    lr->setIMCredentials("", "", "");
    lr->setRoomInfo(NS_VelkanliveSdk::LiveRoomInfo{});
    lr->setAnalyticsConfig({});
}

// Both lambdas capture `this`, so the object must stay alive while installed. Keep one at a time:
// destroying either of two resets the transport for both.
ScriptedTransport::ScriptedTransport(std::vector<ScriptedAnswer> answers) : answers_(std::move(answers)) {
    LiveRequest::getInstance()->setTransport(
        [this](const std::string& url, const std::string& body, LiveRequest::HeaderProvider headers,
               LiveRequest::TransferReplyFn reply) {
            SentRequest sent;
            sent.url = url;
            sent.body = body;
            if (headers) headers(sent.headers);
            {
                // The lock ends before Next(), which takes the same non-recursive mutex, and
                // before the reply, so a callback may call Sent() or Last() without deadlock.
                std::lock_guard<std::mutex> lock(mutex_);
                sent_.push_back(sent);
            }
            const ScriptedAnswer a = Next();
            if (reply) reply(a.ec, 0, a.error, a.body);
        },
        [this](const std::string& url, const std::string& body, int timeoutMs, LiveRequest::ReplyFn reply) {
            SentRequest sent;
            sent.url = url;
            sent.body = body;
            sent.timeoutMs = timeoutMs;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                sent_.push_back(sent);
            }
            // The request is already recorded here, so the reply callback finds it in Last().
            const ScriptedAnswer a = Next();
            if (reply) reply(a.ec, a.error, a.body);
        });
}

ScriptedTransport::~ScriptedTransport() { LiveRequest::getInstance()->resetTransport(); }

std::vector<SentRequest> ScriptedTransport::Sent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

SentRequest ScriptedTransport::Last() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_.empty() ? SentRequest{} : sent_.back();
}

// With no script the default answer is returned: ec 0, "success" and an empty body.
ScriptedAnswer ScriptedTransport::Next() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (answers_.empty()) return ScriptedAnswer{};
    // `next_` keeps counting past the end. With two answers the third request has next_ 2 and gets
    // index 1 again.
    const ScriptedAnswer a = answers_[next_ < answers_.size() ? next_ : answers_.size() - 1];
    ++next_;
    return a;
}

}  // namespace onair_test
