// The ask-wall service: the wall's five platform requests and the IM notice 4120 of the automatic on-wall switch.
//
// Threads: UI thread only. Requests and IM messages are answered there.
#pragma once

#include <functional>

#include "Module/ModuleSingleton.h"
#include "Service/Im/TxCustomElemHandler.h"
#include "Service/ImQue/IImQue.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

namespace base {
class Url;
}  // namespace base
class IChatRoom;
class IConfig;
class IHttpClient;
class IUserSession;
namespace Im {
class IImService;
}  // namespace Im

class ImQueService : public ModuleSingleton<ImQueService, IImQue>, public Im::TxCustomElemHandler {
public:
    // IModule
    void Load() override;
    void UnLoad() override;

    // IImQue
    void GetOnWallList(const std::string& roomId, QueListCallback done) override;
    void GetAskList(const std::string& roomId, QueListCallback done) override;
    void SetAutoOnWall(const std::string& roomId, bool enable, ResultCallback done) override;
    void PutOnWall(const std::string& roomId, const std::string& askId, const std::string& dataSource,
                   const std::string& liveKind, const std::string& fullPathCN, ResultCallback done) override;
    void ReplyAsk(const std::string& roomId, const std::string& askId, const std::string& content,
                  const std::string& dataSource, const std::string& liveKind, ResultCallback done) override;

    // Im::TxCustomElemHandler: consumes the automatic on-wall notice (4120).
    bool Handle(const Json::Value& root, const Im::TxCustomMsg& msg, bool outgoing) override;

private:
    friend class ModuleSingleton<ImQueService, IImQue>;
    ImQueService() = default;
    ~ImQueService() override = default;

    void GetList(const char* path, bool onWall, const std::string& roomId, QueListCallback done);
    void Post(const base::Url& url, ResultCallback done);
    // Whether `msg` may switch the wall of `roomId`: a platform sender, or staff of the current room when it is
    // that room.
    bool FromStaff(const Im::TxCustomMsg& msg, bool outgoing, const std::string& roomId) const;

    IHttpClient* http_ = nullptr;
    IUserSession* session_ = nullptr;
    Im::IImService* im_ = nullptr;
    IChatRoom* chat_ = nullptr;
    IConfig* config_ = nullptr;
    // Replies that arrive after the module is gone find this expired.
    base::WeakToken alive_;
    VK_THREAD_CHECKER(ownerThread_);
};
