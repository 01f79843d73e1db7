// The questionnaire service: asks the platform for a room's questionnaires, pushes them, reads their statistics and
// configures their rewards, and hands the replies on as counted records.
//
// Threads: UI thread only. Requests start there and the HTTP service answers there.
#pragma once

#include "Module/ModuleSingleton.h"
#include "Service/Que/IQueService.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

namespace base {
class Url;
}  // namespace base
namespace Json {
class Value;
}  // namespace Json
class IHttpClient;
class IUserSession;

class QueServiceImpl : public ModuleSingleton<QueServiceImpl, IQueService> {
public:
    // IModule
    void Load() override;

    // IQueService
    void GetAnchorQueList(const std::string& roomId, AnchorQueListCallback done) override;
    void GetViewerQueList(const std::string& roomId, ViewerQueListCallback done) override;
    void PublishQue(const std::string& roomId, const std::string& intgId, ResultCallback done) override;
    void QueryIntgStatic(const std::string& roomId, const std::string& intgId, StaticCallback done) override;
    void QueryIntgStaticDetail(const std::string& intgId, const std::string& questionId,
                               SectionListCallback done) override;
    void ConfigQueRedPacket(const std::string& roomId, const std::string& roomName, const std::string& intgId,
                            const std::string& payerName, int rpMoney, int rpCount, RedPacketCallback done) override;
    void RefundQueRedPacket(const std::string& roomId, const std::string& intgId, ResultCallback done) override;

private:
    friend class ModuleSingleton<QueServiceImpl, IQueService>;
    QueServiceImpl() = default;
    ~QueServiceImpl() override = default;

    // Posts `url` with an empty body; `reply` runs on the UI thread while the module lives. False when the module
    // has no HTTP service or session.
    bool Post(const base::Url& url, std::function<void(int, Json::Value&)> reply);

    // Asks for one list and reads each element of "body"."data" with `read`.
    template <class Record, class Read>
    void GetList(const char* path, const std::string& roomId, Read read,
                 std::function<void(int, std::string, const std::vector<Record*>&)> done);

    IHttpClient* http_ = nullptr;
    IUserSession* session_ = nullptr;
    // Replies that arrive after the module is gone find this expired.
    base::WeakToken alive_;
    VK_THREAD_CHECKER(ownerThread_);
};
