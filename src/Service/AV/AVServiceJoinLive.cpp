// The audio/video service's join-live operations: the viewer's play, the guest's start, the round's role change
// and leaving join-live (both after the remote streams are closed), and the SDK's join-live answer.
#include "Service/AV/AVService.h"
#include "Service/Thread/ITrd.h"
#include "Util/Log.h"

namespace {

constexpr char kTag[] = "AVService";
constexpr char kLogJoinLiveRespond[] = "OnJoinLiveRespond";
constexpr char kLogRoundAnswer[] = "ChangeRoleWhenRound answer code:%d,%s";
constexpr char kLogNoContext[] = "%s: sdk context not created";
constexpr char kTextSdkNoContext[] = "sdk context not created";

std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

void AVService::OnViewerPlay(std::string viewerId, bool) {
    PostAv([this, viewerId = std::move(viewerId)] {
        if (NS_VelkanliveSdk::AvSdkByVK* context = context_.load()) context->OnViewerPlay(viewerId.c_str());
    });
}

void AVService::StartSlaveJoinLive() {
    PostAv([this] {
        if (NS_VelkanliveSdk::AvSdkByVK* context = context_.load()) context->StartSlaveJoinLive();
    });
}

void AVService::ChangeRoleWhenRound(ResultCallback done) {
    // The SDK hears of the round only after every remote pull has stopped; a failed close does not stop it.
    CloseAllRemoteStream([this, done = std::move(done)](int, std::string) {
        PostAv([this, done] {
            NS_VelkanliveSdk::AvSdkByVK* context = context_.load();
            if (context == nullptr) {
                VKLOG_ERROR(kTag, kLogNoContext, "ChangeRoleWhenRound");
                PostUi([done] {
                    if (done) done(-1, kTextSdkNoContext);
                });
                return;
            }
            // The SDK answers on a thread of its own; the caller's completion goes on with UI-thread work. The
            // answer holds no pointer to the service: once it has unloaded, the answer reaches nobody.
            ITrd* trd = Trd();
            base::WeakToken::Ref alive = AliveToken();
            context->ChangeRoleWhenRound(true, [trd, alive, done](int code, const char* text) {
                std::string message = Text(text);
                VKLOG_INFO(kTag, kLogRoundAnswer, code, message.c_str());
                auto answer = [alive, done, code, message = std::move(message)](void*) {
                    if (alive.IsValid() && done) done(code, message);
                };
                if (trd == nullptr || !trd->Post(ITrd::kUiThread, answer, nullptr)) answer(nullptr);
            });
        });
    });
}

void AVService::RequestUnJoinLive() {
    CloseAllRemoteStream([this](int, std::string) {
        PostAv([this] {
            if (NS_VelkanliveSdk::AvSdkByVK* context = context_.load()) context->RequestUnJoinLive();
        });
    });
}

void AVService::OnJoinLiveRespond(int, const char*) {
    VKLOG_INFO(kTag, "%s", kLogJoinLiveRespond);
    // The live-room controller's handler decides what to open or close.
    PostUi([this] { OnOpenDevices(false); });
}
