// The questionnaire service: asks the platform for a room's questionnaires and hands them on as counted entries.
//
// Threads: UI thread only. Requests start there and the HTTP service answers there.
#pragma once

#include "Module/ModuleSingleton.h"
#include "Service/Que/IQueService.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

class IHttpClient;
class IUserSession;

class QueServiceImpl : public ModuleSingleton<QueServiceImpl, IQueService> {
public:
    // IModule
    void Load() override;

    // IQueService
    void GetAnchorQueList(const std::string& roomId, AnchorQueListCallback done) override;
    void GetViewerQueList(const std::string& roomId, ViewerQueListCallback done) override;

private:
    friend class ModuleSingleton<QueServiceImpl, IQueService>;
    QueServiceImpl() = default;
    ~QueServiceImpl() override = default;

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
