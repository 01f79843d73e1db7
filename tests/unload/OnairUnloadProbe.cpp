// A probe module over the media library's own archive: exported entry points that start the library's requests and
// workers and call its IM manager's Uninit, so a test can unload the library with work in flight.
#include <string>

#include "common/OnairExport.h"
#include "libVkLiveSdk/VKLiveThread.h"
#include "libim/IMManager.h"
#include "util/HttpAsyn.h"

namespace {

using DoneFn = void (*)(int code);

// A worker that returns at once and deletes itself, handing its thread to the library.
class SelfDeletingWorker : public NS_VelkanliveSdk::VKLiveThread {
public:
    int Run() override { return 0; }
};

}  // namespace

// Starts a POST, a configured request and an upload to `url`; each completion reports its code to `done`. Answers
// the number of requests started.
extern "C" ONAIR_EXPORT int OnairProbeStartRequests(const char* url, const char* uploadFile, DoneFn done) {
    VKLIVE_COMMON::httpPostAsync([done](int code, VKLIVE_COMMON::HttpAsyn*, const std::string&) { done(code); }, url,
                                 "probe=1", {});
    VKL::Http::requestAsync(
        [target = std::string(url)](VKLIVE_COMMON::CHttpClient* client) {
            client->setUrl(target);
            client->setBody("probe=2");
        },
        [done](VKL::Http*, int code, const std::string&) { done(code); });
    VKLIVE_COMMON::httpUploadAsync([done](int code, VKLIVE_COMMON::HttpAsyn*, const std::string&) { done(code); }, url,
                                   uploadFile, {});
    return 3;
}

// Enters an IM group (its join runs on a thread of its own) and starts a worker that deletes itself.
extern "C" ONAIR_EXPORT void OnairProbeStartWorkers(const char* groupId) {
    IMManager::getInstance()->EntryChatGroup(groupId);
    auto* worker = new SelfDeletingWorker;
    worker->setValue(1);
    if (!worker->Start(false, nullptr)) delete worker;
}

extern "C" ONAIR_EXPORT void OnairProbeUninit() { IMManager::getInstance()->Uninit(); }
