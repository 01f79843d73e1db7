// The gift service: catalogue synchronisation, gift pictures, effects, paid questions, gift givings and effect
// messages.
#include "Service/Gift/GiftService.h"

#include <json/value.h>

#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/RoomReplyRead.h"
#include "Service/Http/EndpointUrl.h"
#include "Service/Http/IHttpClient.h"
#include "Service/Im/IImService.h"
#include "Service/Im/MsgSendInfo.h"
#include "Service/Im/TxCustomMsgReader.h"
#include "Service/ServerFile/IFileCache.h"
#include "Service/ServerFile/IServerFile.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/ReplyRead.h"
#include "Util/FileUtil.h"
#include "Util/Log.h"
#include "base/PathSanitizer.h"
#include "base/Url.h"

namespace {

constexpr const char* kPathGiftList = "/learn/app/clientapi/live/gift/listAll.do";
constexpr const char* kPathEffectList = "/learn/app/clientapi/live/effect/list.do";
constexpr const char* kPathUseEffect = "/learn/app/clientapi/live/effect/useEffect.do";
constexpr const char* kPathAsk = "/learn/app/clientapi/live/gift/ask.do";
constexpr const char* kPathGiving = "/learn/app/clientapi/live/saveLiveGiftGiving.do";

constexpr const char* kGiftDbFile = "gift.db";
constexpr const char* kGiftCategory = "gift";
constexpr const char* kPicSuffix = ".png";
constexpr const char* kFallbackPic = "10001.png";
// SendEffectMsg sends this action and Handle filters on it, so both ends must use the same value.
constexpr const char* kEffectAction = "14";

constexpr const char* kTagLogin = "login";
constexpr const char* kTagGift = "gift";
constexpr const char* kLogNoUserDir = "gift.db not opened: no user folder";
constexpr const char* kLogEffect = "effect msg. code:%s effectCode:%s";
constexpr const char* kLogSynced = "gift list synchronised. count:%d changed:%d";

using ReplyRead::Int;
using ReplyRead::Member;
using ReplyRead::Text;

// The session's login and logout events, removable by type.
struct LoginHandler {
    // A plain pointer that does not keep the service alive, so UnLoad has to take the handler off
    // the session's events again.
    GiftService* service;
    void operator()() const { service->OnLogin(); }
};
struct LogoutHandler {
    GiftService* service;
    void operator()() const { service->OnLogout(); }
};

// The array `key` of the reply's body (null when there is none).
const Json::Value& BodyList(const Json::Value& reply, const char* key) {
    // Returns a reference, not a copy, so the reply must outlive the loop over it. The fallback is
    // jsoncpp's static null value, which iterates as empty; callers need no test of their own.
    const Json::Value& list = Member(Member(reply, "body"), key);
    return list.isArray() ? list : Json::Value::nullSingleton();
}

// Leaves out the id, which MergeLocalPaths has already matched, and the local path. A server entry
// arrives with an empty path, so Gift's own operator== would report a difference for each gift
// whose picture was already downloaded.
bool SameEntry(const Gift& a, const Gift& b) {
    return a.GetPic() == b.GetPic() && a.GetName() == b.GetName() && a.GetPrice() == b.GetPrice();
}

// Compares the cached catalogue with the server's and carries the downloaded pictures over; true when they differ
// in an entry, a picture, a name or a price.
bool MergeLocalPaths(const std::vector<Gift>& cached, std::vector<Gift>& server) {
    // Entries are matched by id, so the same gifts in another order count as unchanged. With
    // cached ids 1 and 2 and server ids 2 and 3, gift 3 is found new in the first loop and gift 1
    // found gone in the second.
    bool changed = false;
    for (Gift& gift : server) {
        const Gift* old = nullptr;
        for (const Gift& candidate : cached) {
            if (candidate.GetId() == gift.GetId()) {
                old = &candidate;
                break;
            }
        }
        if (old == nullptr) {
            changed = true;
            continue;
        }
        if (!SameEntry(*old, gift)) changed = true;
        // Done even when the entry changed, so the earlier picture stays usable if the new
        // download fails. A successful download overwrites the path in OnPicture.
        gift.SetLocal(old->GetLocal());
    }
    // The first loop walks the server's list and cannot notice a removed gift; this one looks from
    // the cached side.
    for (const Gift& old : cached) {
        bool kept = false;
        for (const Gift& gift : server) kept = kept || gift.GetId() == old.GetId();
        if (!kept) changed = true;
    }
    return changed;
}

// The completion code of a "statCode" of a gift giving.
int GivingCode(const std::string& stat) {
    if (stat == "0") return 0;
    if (stat == "1") return IGift::kGivingStat1;
    if (stat == "2") return IGift::kGivingStat2;
    if (stat == "3") return IGift::kGivingStat3;
    if (stat == "4") return IGift::kGivingStat4;
    // A missing or unknown status is a failure, with the same code SaveGiftGiving gives for a
    // failed request.
    return 1;
}

}  // namespace

// Collects the services, each of which may be missing, and subscribes to logins, logouts and
// custom messages. The catalogue is not loaded here but in OnLogin, since its database lies in the
// user's folder.
void GiftService::Load() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    app_ = Get<IApp>();
    http_ = Get<IHttpClient>();
    session_ = Get<IUserSession>();
    if (IFileCache* cache = Get<IFileCache>()) files_ = cache->GetUserCache();
    im_ = Get<Im::IImService>();
    if (session_) {
        session_->LoginEvent += LoginHandler{this};
        session_->LogoutEvent += LogoutHandler{this};
    }
    if (im_) im_->AddCustomElemHandler(this);
}

// Undoes Load. The subscriptions go first, so that no login event can open the store again after
// it is closed, and the running synchronisation is cancelled before the close, so that a late
// picture does not save into it.
void GiftService::UnLoad() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (im_) im_->RemoveCustomElemHandler(this);
    if (session_) {
        session_->LoginEvent -= LoginHandler{this};
        session_->LogoutEvent -= LogoutHandler{this};
    }
    CancelSync();
    store_.Close();
}

// Tries three places in turn: the downloaded picture noted in the catalogue, a file named after
// the id in the gift folder, and the fallback picture. Id "10005" without a downloaded picture
// looks for "10005.png" there. The fallback path is returned without a check that the file exists.
std::string GiftService::GetGiftPicPath(const std::string& id) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    for (const Gift& gift : gifts_) {
        if (gift.GetId() != id) continue;
        if (!gift.GetLocal().empty()) return gift.GetLocal();
        // The id was found but has no picture yet, so further entries need not be searched and the
        // folder is tried next.
        break;
    }
    const std::string folder = app_ ? app_->GetGiftDir() : std::string();
    const std::string own = base::PathSanitizer::JoinFileName(folder, id + kPicSuffix);
    if (!own.empty() && FileUtil::IsFileExist(own)) return own;
    return base::PathSanitizer::JoinFileName(folder, kFallbackPic);
}

void GiftService::QueryGiftList(GiftListCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Tested before anything else because the address needs the session, and because `done` is
    // moved into the reply below and could no longer be called from here.
    if (http_ == nullptr || session_ == nullptr) {
        if (done) done(1, {});
        return;
    }
    const base::Url url = EndpointUrl(kPathGiftList, {{"appId", session_->GetUserInfo().appId}});
    auto reply = [done = std::move(done)](int code, Json::Value& value) {
        if (!done) return;
        std::vector<Gift> gifts;
        if (code == 0) {
            for (const Json::Value& item : BodyList(value, "gifts")) {
                // The local path stays empty, as the server knows nothing of it; MergeLocalPaths
                // and the downloads fill it during a synchronisation.
                gifts.emplace_back(Text(item, "giftCode"), Text(item, "giftName"), Text(item, "giftPic"), std::string(),
                                   Int(item, "giftPrice"));
            }
        }
        done(code, gifts);
    };
    PostToPlatform(http_, session_, url, alive_.Token(), std::move(reply));
}

void GiftService::QueryEffectList(const std::string& roomId, EffectListCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (http_ == nullptr || session_ == nullptr) {
        if (done) done(1, std::string(), {});
        return;
    }
    const base::Url url = EndpointUrl(kPathEffectList, {{"appId", session_->GetUserInfo().appId},
                                                        {"roomId", roomId},
                                                        {"ver", app_ ? app_->GetVersion() : std::string()}});
    auto reply = [done = std::move(done)](int code, Json::Value& value) {
        if (!done) return;
        if (code != 0) {
            done(code, RoomReply::ErrorText(code, value), {});
            return;
        }
        std::vector<EffectUnit*> effects;
        for (const Json::Value& item : BodyList(value, "effects")) {
            auto* effect = new EffectUnit;
            effect->appId = Text(item, "appId");
            // The reply carries a number, and just 1 means usable; any other value leaves the
            // effect disabled.
            effect->canUse = Int(item, "canUse") == 1;
            effect->code = Text(item, "code");
            effect->effectCode = Text(item, "effectCode");
            effect->effectImgUrl = Text(item, "effectImgUrl");
            effect->effectName = Text(item, "effectName");
            effect->effectPrice = Int(item, "effectPrice");
            effect->effectSort = Int(item, "effectSort");
            effect->effectMsg = Text(item, "effectMsg");
            effects.push_back(effect);
        }
        done(0, std::string(), effects);
        // The records are released once the completion has returned, so a receiver that keeps one
        // must take a reference of its own during the call.
        for (EffectUnit* effect : effects) effect->Release();
    };
    PostToPlatform(http_, session_, url, alive_.Token(), std::move(reply));
}

void GiftService::UseEffect(const std::string& roomId, const std::string& code, int count, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (http_ == nullptr || session_ == nullptr) {
        if (done) done(1, std::string());
        return;
    }
    const base::Url url = EndpointUrl(kPathUseEffect, {{"roomId", roomId},
                                                       {"code", code},
                                                       {"count", std::to_string(count)},
                                                       {"appId", session_->GetUserInfo().appId}});
    auto reply = [done = std::move(done)](int result, Json::Value& value) {
        if (!done) return;
        // The text is filled on failure only; success answers with an empty one.
        done(result, result == 0 ? std::string() : RoomReply::ErrorText(result, value));
    };
    PostToPlatform(http_, session_, url, alive_.Token(), std::move(reply));
}

void GiftService::AskQuestion(const std::string& roomId, const std::string& userName, const std::string& appId,
                              const std::string& content, const std::string& dataSource, const std::string& liveKind,
                              const std::string& fullPathCN, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (http_ == nullptr || session_ == nullptr) {
        if (done) done(1, std::string());
        return;
    }
    const base::Url url = EndpointUrl(kPathAsk, {{"roomId", roomId},
                                                 {"appId", appId},
                                                 {"userName", userName},
                                                 {"content", content},
                                                 {"dataSource", dataSource},
                                                 {"liveKind", liveKind},
                                                 {"fullPathCN", fullPathCN}});
    auto reply = [done = std::move(done)](int result, Json::Value& value) {
        if (!done) return;
        // A "code" in the reply takes precedence over the request's result, and the message is
        // passed on for success too. The object test comes first because isMember rejects arrays
        // and plain values.
        const bool hasCode = value.isObject() && value.isMember("code");
        done(hasCode ? Int(value, "code") : result, Text(value, "message"));
    };
    PostToPlatform(http_, session_, url, alive_.Token(), std::move(reply));
}

void GiftService::SaveGiftGiving(const std::string& roomId, const std::string& anchor, const std::string& giftCode,
                                 int giftCount, const std::string& content, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (http_ == nullptr || session_ == nullptr) {
        if (done) done(1, std::string());
        return;
    }
    const base::Url url = EndpointUrl(kPathGiving, {{"roomId", roomId},
                                                    {"anchor", anchor},
                                                    {"giftCode", giftCode},
                                                    {"giftCount", std::to_string(giftCount)},
                                                    {"content", content},
                                                    {"umId", session_->GetUserInfo().userId}});
    auto reply = [done = std::move(done)](int result, Json::Value& value) {
        if (!done) return;
        // Two layers of failure meet here: a failed request gives 1 without reading the body, and
        // a request that went through is judged by the body's "statCode". The text is empty in
        // both cases.
        done(result != 0 ? 1 : GivingCode(Text(Member(value, "body"), "statCode")), std::string());
    };
    PostToPlatform(http_, session_, url, alive_.Token(), std::move(reply));
}

// Sends the effect to the room as a custom message whose parameters Handle reads on the receiving
// side. Without the message service or an effect nothing is sent.
void GiftService::SendEffectMsg(const std::string& roomId, const EffectUnit* effect) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (im_ == nullptr || effect == nullptr) return;
    Json::Value param(Json::objectValue);
    // Written as text "1" or "0", while the price below is written as a number.
    param["canUse"] = effect->canUse ? "1" : "0";
    param["code"] = effect->code;
    param["effectCode"] = effect->effectCode;
    param["effectImgUrl"] = effect->effectImgUrl;
    param["effectName"] = effect->effectName;
    param["effectPrice"] = effect->effectPrice;
    Json::Value message(Json::objectValue);
    message["RoomId"] = roomId;
    message["Content"] = "";
    message["NickName"] = "";
    message["HeadUrl"] = "";
    message["Company"] = "";
    Im::MsgSendInfo to(roomId);
    im_->SendCustomMsg(to, message, kEffectAction, Im::CompactJson(param), nullptr);
}

// Returns true just for effect messages, after announcing both codes through EffectEvent; another
// action is left alone and answered with false.
bool GiftService::Handle(const Json::Value&, const Im::TxCustomMsg& msg, bool) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (msg.userAction != kEffectAction) return false;
    const std::string code = Text(msg.actionParamValue, "code");
    const std::string effectCode = Text(msg.actionParamValue, "effectCode");
    VKLOG_INFO(kTagGift, kLogEffect, code.c_str(), effectCode.c_str());
    EffectEvent.Fire(code, effectCode);
    return true;
}

void GiftService::OnLogin() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Only the list of the latest login counts: an older login's late reply, or one after logout, is dropped.
    const uint64_t login = ++loginGeneration_;
    const std::string userDir = session_ ? session_->GetUserInfo().userDir : std::string();
    if (userDir.empty()) {
        store_.Close();
        VKLOG_ERROR(kTagLogin, "%s", kLogNoUserDir);
        return;
    }
    if (!store_.Open(base::PathSanitizer::JoinFileName(userDir, kGiftDbFile))) return;
    // The stored catalogue serves at once, while the server's list is on its way, and is what
    // MergeLocalPaths later compares against. If the request fails, it simply stays in use.
    gifts_ = store_.LoadAll();
    QueryGiftList([this, login](int code, const std::vector<Gift>& gifts) {
        if (code == 0 && login == loginGeneration_) OnGiftList(code, gifts);
    });
}

// Two guards for two phases: the raised generation drops a list reply still on its way, and
// CancelSync stops a synchronisation already downloading pictures. Both come before the store is
// closed.
void GiftService::OnLogout() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ++loginGeneration_;
    CancelSync();
    store_.Close();
}

void GiftService::CancelSync() {
    // The pending download callbacks hold the same object through their own shared pointers, so
    // dropping sync_ would not stop them; the flag is what OnPicture checks.
    if (sync_) sync_->cancelled = true;
    sync_.reset();
}

// Starts one synchronisation: merges the list with the cached one, replaces any synchronisation
// still running and requests a picture for each gift. The result takes effect in OnPicture when
// the last download has answered.
void GiftService::OnGiftList(int, std::vector<Gift> gifts) {
    auto sync = std::make_shared<GiftListSync>();
    sync->changed = MergeLocalPaths(gifts_, gifts);
    sync->gifts = std::move(gifts);
    CancelSync();
    // Set before the loop, because without a file cache the callbacks run inside it and the last
    // one clears sync_ again.
    sync_ = sync;
    if (sync->gifts.empty()) {
        // Index 0 is not below the size of 0, so nothing is counted, and 0 finished of 0 passes
        // the completion test.
        OnPicture(sync, 0, 1, std::string());  // nothing to download: the list is complete at once
        return;
    }
    for (size_t i = 0; i < sync->gifts.size(); ++i) {
        // The token is tested before `this` is used, as a download may answer after the service is
        // gone. The shared pointer keeps the list alive until then, and the index finds the gift
        // in it.
        auto picture = [this, alive = alive_.Token(), sync, i](int code, std::string, SvrFile* file) {
            if (alive.IsValid()) OnPicture(sync, i, code, code == 0 && file ? file->GetLocalPath() : std::string());
        };
        if (files_ == nullptr) {
            picture(1, std::string(), nullptr);
            continue;
        }
        files_->DownloadFile(kGiftCategory, base::Url(sync->gifts[i].GetPic()), std::move(picture), nullptr);
    }
}

// Called once per gift, in whatever order the downloads end, and completes the synchronisation on
// the last call.
void GiftService::OnPicture(const std::shared_ptr<GiftListSync>& sync, size_t index, int code,
                            const std::string& localPath) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (index < sync->gifts.size()) {
        // Failures are counted too, otherwise one missing picture would hold back the catalogue
        // for good. With three gifts and one failed download the count still reaches 3, and the
        // failed gift keeps the path it had.
        ++sync->finished;
        if (code == 0 && !localPath.empty()) sync->gifts[index].SetLocal(localPath);
    }
    // A cancelled synchronisation still counts its answers but stops here, before it can touch
    // gifts_ or the store.
    if (sync->finished < sync->gifts.size() || sync->cancelled) return;
    if (sync_ == sync) sync_.reset();
    if (sync->changed) {
        // Copied rather than moved: the log line below still reads the size of sync->gifts, as
        // does the loop in OnGiftList when the callbacks run inside it.
        gifts_ = sync->gifts;
        store_.SaveAll(gifts_);
    }
    VKLOG_INFO(kTagGift, kLogSynced, static_cast<int>(sync->gifts.size()), sync->changed ? 1 : 0);
}
