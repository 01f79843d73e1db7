// The gift service: the gift catalogue synchronised at each login (memory, gift.db and the pictures in the user's
// file cache), the room's paid effects, paid questions, gift givings and the room's effect messages ("14").
//
// Threads: UI thread only. Requests, downloads and IM messages are answered there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Module/ModuleSingleton.h"
#include "Service/Gift/GiftStore.h"
#include "Service/Gift/IGift.h"
#include "Service/Im/TxCustomElemHandler.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

class IApp;
class IHttpClient;
class IServerFile;
class IUserSession;
namespace Im {
class IImService;
}  // namespace Im

class GiftService : public ModuleSingleton<GiftService, IGift>, public Im::TxCustomElemHandler {
public:
    // IModule
    void Load() override;
    void UnLoad() override;

    // IGift
    std::string GetGiftPicPath(const std::string& id) override;
    void QueryGiftList(GiftListCallback done) override;
    void QueryEffectList(const std::string& roomId, EffectListCallback done) override;
    void UseEffect(const std::string& roomId, const std::string& code, int count, ResultCallback done) override;
    void AskQuestion(const std::string& roomId, const std::string& userName, const std::string& appId,
                     const std::string& content, const std::string& dataSource, const std::string& liveKind,
                     const std::string& fullPathCN, ResultCallback done) override;
    void SaveGiftGiving(const std::string& roomId, const std::string& anchor, const std::string& giftCode,
                        int giftCount, const std::string& content, ResultCallback done) override;
    void SendEffectMsg(const std::string& roomId, const EffectUnit* effect) override;

    // Im::TxCustomElemHandler: consumes effect messages ("14").
    bool Handle(const Json::Value& root, const Im::TxCustomMsg& msg, bool outgoing) override;

    // Session events.
    void OnLogin();
    void OnLogout();

    // The catalogue in memory.
    const std::vector<Gift>& Gifts() const { return gifts_; }
    // Whether the current synchronisation still waits for pictures.
    bool SyncRunning() const { return sync_ != nullptr; }

private:
    friend class ModuleSingleton<GiftService, IGift>;
    GiftService() = default;
    ~GiftService() override = default;

    // One running catalogue synchronisation: the server's list with the pictures downloaded so far.
    struct GiftListSync {
        bool cancelled = false;
        bool changed = false;
        size_t finished = 0;
        std::vector<Gift> gifts;
    };

    void OnGiftList(int code, std::vector<Gift> gifts);
    void OnPicture(const std::shared_ptr<GiftListSync>& sync, size_t index, int code, const std::string& localPath);
    void CancelSync();

    IApp* app_ = nullptr;
    IHttpClient* http_ = nullptr;
    IUserSession* session_ = nullptr;
    IServerFile* files_ = nullptr;
    Im::IImService* im_ = nullptr;
    GiftStore store_;
    std::shared_ptr<GiftListSync> sync_;
    uint64_t loginGeneration_ = 0;
    std::vector<Gift> gifts_;
    // Replies that arrive after the module is gone find this expired.
    base::WeakToken alive_;
    VK_THREAD_CHECKER(ownerThread_);
};
