// The audio/video service's small requests of the live-room controller: push bandwidth, push statistics, ping latency
// and system status from the SDK, the file-upload token, pausing or resuming the camera push's audio or video, and the
// state dump.
#include <utility>

#include "Service/AV/AVService.h"
#include "Util/Log.h"

namespace {

constexpr char kTag[] = "AVService";
constexpr char kLogHandleCamera[] = "HandleCameraStream|cbProxy|Dispatch. code = %d, msg = %s";
constexpr char kTextNoManager[] = "no device manager";
constexpr char kDumpCamera[] = "\r\nAVCameraState: ";
constexpr char kDumpShare[] = "\r\nAVShareState: ";

}  // namespace

// The synchronous form calls the SDK on the caller's thread; the asynchronous one on the AV thread, answering on the
// UI thread.
int AVService::GetValue(std::function<double(NS_VelkanliveSdk::AvSdkByVK*)> read, ValueCallback done, bool async) {
    if (!async) {
        NS_VelkanliveSdk::AvSdkByVK* context = SdkContext();
        return context ? static_cast<int>(read(context)) : 0;
    }
    PostAv([this, read = std::move(read), done = std::move(done)] {
        NS_VelkanliveSdk::AvSdkByVK* context = SdkContext();
        const int value = context ? static_cast<int>(read(context)) : 0;
        PostUi([done, value] {
            if (done) done(value);
        });
    });
    return 0;
}

int AVService::GetPushBandwidth(ValueCallback done, bool async) {
    return GetValue([](NS_VelkanliveSdk::AvSdkByVK* context) { return context->GetPushBandwidth(""); }, std::move(done),
                    async);
}

int AVService::GetPushStreamStat(ValueCallback done, bool async) {
    return GetValue([](NS_VelkanliveSdk::AvSdkByVK* context) { return context->GetPushStreamStat(""); },
                    std::move(done), async);
}

int AVService::GetPingLatency(ValueCallback done, bool async) {
    return GetValue([](NS_VelkanliveSdk::AvSdkByVK* context) { return static_cast<double>(context->GetPingLatency()); },
                    std::move(done), async);
}

void AVService::GetSysStatusInfo(StatusCallback done) {
    PostAv([this, done = std::move(done)] {
        NS_VelkanliveSdk::AvSdkByVK* context = SdkContext();
        const double value = context ? context->GetSysStatusInfo() : 0.0;
        PostUi([done, value] {
            if (done) done(value);
        });
    });
}

void AVService::GetFileUploadToken(UploadTokenCallback done) {
    // The adapter answers each request once, on the SDK's thread.
    PostAv([this, done = std::move(done)]() mutable {
        if (NS_VelkanliveSdk::AvSdkByVK* context = SdkContext()) {
            context->GetFileUploadToken(std::move(done));
            return;
        }
        if (done) done(std::string(), std::string(), std::string());
    });
}

void AVService::HandleCameraStream(int media, bool pause, ResultCallback done) {
    PostAv([this, media, pause, done = std::move(done)] {
        AVDeviceMgrBase* manager = CurrentDeviceMgr();
        auto proxy = [this, done](int code, std::string text) {
            PostUi([done, code, text = std::move(text)] {
                VKLOG_INFO(kTag, kLogHandleCamera, code, text.c_str());
                if (done) done(code, text);
            });
        };
        if (manager == nullptr) {
            proxy(-1, kTextNoManager);
            return;
        }
        manager->HandleCameraStream(media, pause, std::move(proxy));
    });
}

std::string AVService::DumpState() {
    return std::string(kDumpCamera) + DeviceStateName(cameraState_) + kDumpShare + ShareStateName(shareState_);
}
