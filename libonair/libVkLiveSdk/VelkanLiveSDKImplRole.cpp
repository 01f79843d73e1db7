// Role changes of the core-library engine: changeRole and the round change move the user between the anchor's and a
// guest's role, making the user the room's anchor at the back end and applying for the push stream the next push
// uses; the anchor client's join-live steps for a guest (saveSlave, SetJoinActionFlag, StartSlaveJoinLive).
#include <memory>
#include <string>
#include <vector>

#include "avcore/AvCore.h"
#include "base/SecretMask.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "util/OnairLog.h"

namespace NS_VelkanliveSdk {

namespace {

// Two entry points move the user to the anchor's role in up to two asynchronous steps: the back
// end makes the user the room's anchor, then grants a push stream. changeRole reports through the
// room event, ChangeRoleWhenRound through the caller's completion. Both keep the granted stream in
// m_presetPush, under its own lock, and skip the application when one is already there. The round
// change also clears the join-live state once it succeeds. The join-live steps at the end do
// nothing but log in a large live.
#define TXT_CHANGE_ROLE "sdk:changRole role:(%d -> %d) currRole:%d"
#define TXT_TO_ANCHOR "sdk:changeRole ->Anchor role:(%d->%d) uId:'%s' auId:'%s' preStreamInfo:%d"
#define TXT_CHANGE_ANCHOR "sdk:ChangeAnchor ec:%d(%s)"
#define TXT_APPLY_STREAM "sdk:applyStream stream info. rId:'%s' role:%d sId:%u/'%s'"
#define TXT_ROUND "sdk:changeRoleRound. round lm:%d/%d role:(%d -> %d)"
#define TXT_ROUND_ANCHOR "sdk:changeRoleRound. + uId:'%s' auId:'%s' preStreamInfo:%d"
#define TXT_ROUND_CHANGE_ANCHOR "sdk:changeRoleRound. change anchor ec:%d(%s)"
#define TXT_ROUND_CHANGE_CODE "Change Anchor code:%d"
#define TXT_ROUND_APPLY "sdk:changeRoleRound. req stream info ec:%d(%s)"
#define TXT_ROUND_APPLY_STREAM "sdk:changeRoleRound. req stream info rId:'%s' role:%d sId:%u/'%s'"
#define TXT_ROUND_APPLY_CODE "applyPushStream code2:%d"
#define TXT_ROUND_DONE "sdk:changeRoleRound. round lm:%d/%d role:%d ec:%d/'%s'"
#define TXT_SAVE_SLAVE_LARGE "sdk:saveSlave. largelive not allow "
#define TXT_SAVE_SLAVE "sdk:saveSlave. lm_agree lm:%d/%d slave_uId:'%s' flag:%d"
#define TXT_ACTION_FLAG_LARGE "sdk:SetJoinActionFlag. largelive not allow "
#define TXT_ACTION_FLAG "sdk:setJoinActionFlag. lm_agree lm:%d/%d role:%d reqLM:%d reReqLM:%d"
#define TXT_SLAVE_JOIN_LARGE "sdk:StartSlaveJoinLive. largelive not allow "
#define TXT_SLAVE_JOIN_MARK "*******1*******sdk:StartSlaveJoinLive"
#define TXT_SLAVE_JOIN "sdk:StartSlaveJoinLive lm:%d/%d role:(%d)"

constexpr char kTextSuccess[] = "success";

// These values come in from the client through changeRole, so they can't be renumbered on this
// side alone.
constexpr int kRoleAnchor = 1;
constexpr int kRoleGuest = 2;
constexpr int kRoleOther = 3;
constexpr int kLargeLive = 1;
constexpr int kCodeNoStream = 8230;
constexpr uint64_t kAnchorStreamKinds = 2;  // the camera stream (2001)
constexpr win::UINT kMsgSlaveJoin = 1529;

const char* Text(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

std::shared_ptr<StreamInfoEx> VelkanLiveSDKImpl::GrantedStream(const RequestStreamInfo& granted) {
    auto stream = std::make_shared<StreamInfoEx>();
    stream->url = granted.url;
    stream->streamName = granted.streamName;
    // Stored as a signed int; the log lines cast back to unsigned, so an id such as 3000000000,
    // held here as -1294967296, still prints as granted.
    stream->streamId = static_cast<int>(granted.streamId);
    stream->streamType = granted.streamType;
    stream->di_v2 = granted.di;
    return stream;
}

// Returns a shared copy of the pointer, so the stream stays alive for the caller even if the
// member is replaced after the lock is released.
std::shared_ptr<StreamInfoEx> VelkanLiveSDKImpl::presetPush() {
    std::lock_guard<std::mutex> lock(m_presetPushLock);
    return m_presetPush;
}

// Accepts a grant only when the code is 0 and exactly one stream came back. The check for an
// existing preset and the store happen under one lock, so of two answers arriving together only
// the first is kept; null tells the caller that nothing was adopted.
std::shared_ptr<StreamInfoEx> VelkanLiveSDKImpl::adoptPresetPush(int code, const std::vector<RequestStreamInfo>& push) {
    if (code != 0 || push.size() != 1) return nullptr;
    std::lock_guard<std::mutex> lock(m_presetPushLock);
    if (m_presetPush) return nullptr;
    m_presetPush = GrantedStream(push[0]);
    return m_presetPush;
}

// Called after a grant is adopted, to pass the room's servers and the operator to the core
// library.
void VelkanLiveSDKImpl::applyMediaServer() {
    VKL::AVCORE::SetServerInfo(roomServers().c_str(), m_liveRequest->getOperator().c_str());
}

bool VelkanLiveSDKImpl::largeLive() const { return m_downFlag.load() == kLargeLive; }

// ---- Slot 100.

void VelkanLiveSDKImpl::raiseRoleChanged(int code) {
    // The listener is fetched at the moment of the event and may be absent, in which case the
    // result is dropped.
    if (ILiveRoomEvent* event = m_listeners.roomEvent()) event->OnChangeRoleJoinLive(code);
}

void VelkanLiveSDKImpl::changeRole(int role) {
    // m_roleChange records the last role asked for, while m_role holds the one in effect. They
    // differ after a request for role 2 or 3, which leaves m_role alone.
    const int last = m_roleChange.exchange(role);
    ONAIR_LOGI(TXT_CHANGE_ROLE, last, role, m_role.load());
    if (role == kRoleGuest || role == kRoleOther) {
        raiseRoleChanged(0);
        return;
    }
    // Any other value ends here without an event; by now it has been logged and stored in
    // m_roleChange.
    if (role != kRoleAnchor) return;
    const std::string anchor = m_liveRequest->getMasterId();
    const int oldRole = m_role.exchange(kRoleAnchor);
    // In a large live the role is switched locally and success is reported at once, with no
    // back-end request.
    if (largeLive()) {
        raiseRoleChanged(0);
        return;
    }
    const bool preset = presetPush() != nullptr;
    ONAIR_LOGI(TXT_TO_ANCHOR, oldRole, kRoleAnchor, m_userId.c_str(), anchor.c_str(), preset ? 1 : 0);
    const std::string room = roomTextId();
    // The back end is asked only when a guest takes over from another user. If the room has no
    // anchor id, or the user already is the anchor, this step is skipped and only the stream
    // matters.
    if (oldRole == kRoleGuest && !anchor.empty() && anchor != m_userId) {
        // The callback holds a plain this, so the engine has to outlive the pending request; the
        // same goes for the other requests in this file.
        m_liveRequest->changeAnchor(room, m_userId,
                                    [this](int code, const char* text) { onRoleChangeAnchor(code, text); });
        return;
    }
    if (preset) {
        raiseRoleChanged(0);
        return;
    }
    applyForAnchorStream();
}

void VelkanLiveSDKImpl::applyForAnchorStream() {
    m_liveRequest->applyPushStream(
        roomTextId(), kAnchorStreamKinds,
        [this](int code, const char*, const std::vector<RequestStreamInfo>& push,
               const std::vector<std::shared_ptr<PushStreamInfo>>&) { onRoleApply(code, push); });
}

void VelkanLiveSDKImpl::onRoleChangeAnchor(int code, const char* text) {
    if (code == 0) {
        ONAIR_LOGI(TXT_CHANGE_ANCHOR, code, Text(text));
    } else {
        ONAIR_LOGE(TXT_CHANGE_ANCHOR, code, Text(text));
        raiseRoleChanged(code);
        return;
    }
    // Read again because the answer comes later: a stream may have been stored since changeRole
    // looked.
    if (presetPush()) {
        raiseRoleChanged(0);
        return;
    }
    applyForAnchorStream();
}

void VelkanLiveSDKImpl::onRoleApply(int code, const std::vector<RequestStreamInfo>& push) {
    int result = code;
    if (std::shared_ptr<StreamInfoEx> made = adoptPresetPush(code, push)) {
        ONAIR_LOGI(TXT_APPLY_STREAM, roomTextId().c_str(), m_role.load(), static_cast<unsigned>(made->streamId),
                   base::MaskSecrets(made->url).c_str());
        applyMediaServer();
    } else if (code == 0) {
        // The request succeeded but nothing was adopted, for example because two streams came
        // back. The 0 is replaced by 8230 so that the client doesn't take it for success.
        result = kCodeNoStream;
    }
    // The client reads a non-zero code as a refused role change: a failed application is reported as such.
    raiseRoleChanged(result);
}

// ---- Slot 110.

int VelkanLiveSDKImpl::ChangeRoleWhenRound(bool anchor, SdkCompletion done) {
    // Held by shared pointer because the completion has to survive this call and pass through up
    // to two nested callbacks, which share the one object.
    auto round = std::make_shared<SdkCompletion>(std::move(done));
    const int newRole = anchor ? kRoleAnchor : kRoleGuest;
    const int oldRole = m_role.exchange(newRole);
    ONAIR_LOGI(TXT_ROUND, lm.load(), m_joinLive.load() ? 1 : 0, oldRole, newRole);
    if (!anchor) {
        // The caller waits for its completion: the guest's role needs nothing more.
        if (*round) (*round)(0, kTextSuccess);
        return 0;
    }
    const std::string masterId = m_liveRequest->getMasterId();
    ONAIR_LOGI(TXT_ROUND_ANCHOR, m_userId.c_str(), masterId.c_str(), presetPush() ? 1 : 0);
    // Unlike changeRole, an empty anchor id counts as a different user here: a guest in a room
    // with no anchor id still asks the back end to change the anchor.
    if (oldRole == kRoleGuest && m_userId != masterId) {
        m_liveRequest->changeAnchor(roomTextId(), m_userId, [this, round](int code, const char* text) {
            onRoundChangeAnchor(round, code, text);
        });
        return 0;
    }
    // No anchor change is needed, so the round completes at once, and no stream is applied for
    // even if none is preset.
    completeRound(*round, 0, kTextSuccess);
    return 0;
}

void VelkanLiveSDKImpl::onRoundChangeAnchor(const std::shared_ptr<SdkCompletion>& round, int code, const char* text) {
    if (code == 0) {
        ONAIR_LOGI(TXT_ROUND_CHANGE_ANCHOR, code, Text(text));
    } else {
        ONAIR_LOGE(TXT_ROUND_CHANGE_ANCHOR, code, Text(text));
    }
    // A stream is requested only after a successful anchor change with no preset; a failure or an
    // existing preset goes straight to completion.
    if (code == 0 && !presetPush()) {
        m_liveRequest->applyPushStream(
            roomTextId(), kAnchorStreamKinds,
            [this, round](int applyCode, const char* applyText, const std::vector<RequestStreamInfo>& push,
                          const std::vector<std::shared_ptr<PushStreamInfo>>&) {
                onRoundApply(round, applyCode, applyText, push);
            });
        return;
    }
    ONAIR_LOGI(TXT_ROUND_CHANGE_CODE, code);
    // The caller gets 8230 for any failed anchor change: a back-end code of 7 appears in the log,
    // while the completion receives 8230 with the back end's text.
    completeRound(*round, code != 0 ? kCodeNoStream : 0, Text(text));
}

void VelkanLiveSDKImpl::onRoundApply(const std::shared_ptr<SdkCompletion>& round, int code, const char* text,
                                     const std::vector<RequestStreamInfo>& push) {
    if (code == 0) {
        ONAIR_LOGI(TXT_ROUND_APPLY, code, Text(text));
    } else {
        ONAIR_LOGE(TXT_ROUND_APPLY, code, Text(text));
    }
    if (std::shared_ptr<StreamInfoEx> made = adoptPresetPush(code, push)) {
        ONAIR_LOGI(TXT_ROUND_APPLY_STREAM, roomTextId().c_str(), m_role.load(), static_cast<unsigned>(made->streamId),
                   base::MaskSecrets(made->url).c_str());
        applyMediaServer();
        completeRound(*round, 0, kTextSuccess);
        return;
    }
    // This value is for the log only; the completion gets 8230 whether the application failed or
    // no stream was adopted.
    const int result = code != 0 ? code : kCodeNoStream;
    ONAIR_LOGI(TXT_ROUND_APPLY_CODE, result);
    completeRound(*round, kCodeNoStream, Text(text));
}

// The text is printed with %s and must not be null, which is why callers pass it through Text or
// use the constant.
void VelkanLiveSDKImpl::completeRound(const SdkCompletion& done, int code, const char* text) {
    if (code == 0) {
        ONAIR_LOGI(TXT_ROUND_DONE, lm.load(), m_joinLive.load() ? 1 : 0, m_role.load(), code, text);
    } else {
        ONAIR_LOGE(TXT_ROUND_DONE, lm.load(), m_joinLive.load() ? 1 : 0, m_role.load(), code, text);
    }
    // The completion runs before the join-live state is cleared, so code called from it still sees
    // the old lm and m_joinLive. After a failure both keep their values.
    if (done) done(code, text);
    if (code != 0) return;
    lm.exchange(0);
    m_joinLive.store(false);
}

// ---- Slots 101, 113 and 114.

void VelkanLiveSDKImpl::saveSlave(const char* slaveUserId, bool flag) {
    if (largeLive()) {
        ONAIR_LOGI(TXT_SAVE_SLAVE_LARGE);
        return;
    }
    ONAIR_LOGI(TXT_SAVE_SLAVE, lm.load(), m_joinLive.load() ? 1 : 0, Text(slaveUserId), flag ? 1 : 0);
    // The guest's request is answered first, with 1; joining is then started only if the flag asks
    // for it.
    RespondJoinLiveRequest(slaveUserId, 1);
    if (flag) startJoinLive();
}

// Returns 0 in a large live as well, so the result doesn't show whether the flags were changed.
int VelkanLiveSDKImpl::SetJoinActionFlag() {
    if (largeLive()) {
        ONAIR_LOGI(TXT_ACTION_FLAG_LARGE);
        return 0;
    }
    // Logged before the two stores below, so the line shows the previous flags.
    ONAIR_LOGI(TXT_ACTION_FLAG, lm.load(), m_joinLive.load() ? 1 : 0, m_role.load(), reqLM.load() ? 1 : 0,
               m_joinActionPush.load() ? 1 : 0);
    reqLM.store(true);
    m_joinActionPush.store(false);
    return 0;
}

void VelkanLiveSDKImpl::StartSlaveJoinLive() {
    if (largeLive()) {
        ONAIR_LOGI(TXT_SLAVE_JOIN_LARGE);
        return;
    }
    ONAIR_LOGI(TXT_SLAVE_JOIN_MARK);
    ONAIR_LOGI(TXT_SLAVE_JOIN, lm.load(), m_joinLive.load() ? 1 : 0, m_role.load());
    // Only posts the message, with both parameters 0, and returns; the caller learns nothing here
    // about how the join goes.
    postThreadMessage(this, kMsgSlaveJoin, 0, 0);
}

}  // namespace NS_VelkanliveSdk
