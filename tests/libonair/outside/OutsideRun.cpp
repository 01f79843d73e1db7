// A program of its own over the shared media library, built from its public headers alone, as any client would use
// it: it points the library at a platform server through the library's settings, initialises, enters a room as its
// anchor, shares a media file, pushes it, pulls the stream back from the CDN the back end names, checks the frames and
// their rate, and leaves. It prints one line per step and ends with 0 when every step did what it must, else with the
// number of the step that failed.
//
//   onair_outside_run <platform host:port> <live token> <log folder> <media file> <its frame rate>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "libVkLiveSdk/VelkanLiveSDK.h"
#include "support/GlDrivers.h"

namespace {

using namespace NS_VelkanliveSdk;

constexpr char kRoom[] = "R1";
constexpr char kUser[] = "anchor1";
constexpr char kPulled[] = "s60";  // the name the back end gives the push, which its CDN serves
constexpr int kFramesWanted = 40;
constexpr auto kAnswerLimit = std::chrono::seconds(60);

// One completion's answer, awaited with a limit.
class Answer {
public:
    SdkCompletion Fn() {
        return [this](int code, const char* text) {
            std::lock_guard<std::mutex> lock(mutex_);
            code_ = code;
            text_ = text != nullptr ? text : "";
            answered_ = true;
            changed_.notify_all();
        };
    }
    // The code, or -99999 when no answer came in time.
    int Wait(const char* step) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, kAnswerLimit, [this] { return answered_; })) {
            std::printf("%s: no answer\n", step);
            return -99999;
        }
        std::printf("%s: %d %s\n", step, code_, text_.c_str());
        return code_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool answered_ = false;
    int code_ = 0;
    std::string text_;
};

// The pulled stream's frames as the library hands them over.
struct Pulled {
    std::mutex mutex;
    std::condition_variable changed;
    int frames = 0;
    int width = 0;
    int height = 0;

    static void OnFrame(const char*, const char*, VideoFrame* frame, void* self) {
        auto* pulled = static_cast<Pulled*>(self);
        std::lock_guard<std::mutex> lock(pulled->mutex);
        ++pulled->frames;
        pulled->width = frame->width;
        pulled->height = frame->height;
        pulled->changed.notify_all();
    }
    bool WaitFrames(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kAnswerLimit, [&] { return frames >= count; });
    }
};

int Fail(int step, const char* what) {
    std::printf("step %d failed: %s\n", step, what);
    std::fflush(stdout);
    return step;
}

// After a failed step: whatever the run started is stopped and the library left as a client would leave it, so the
// process ends with the failure it reports rather than with the library's threads still running. Answers the step.
int FailAndStop(NS_VelkanliveSdk::VelkanLiveSDK* sdk, int step, const char* what, const char* pushKey,
                const char* media) {
    Fail(step, what);
    sdk->StopPullStream(kPulled);
    Answer stopped;
    sdk->stopPushStream(pushKey, stopped.Fn());
    stopped.Wait("stop push");
    sdk->CloseMediaFile(media);
    Answer left;
    sdk->leaveRoom(kRoom, left.Fn());
    left.Wait("leave");
    Answer uninit;
    sdk->unInitSdk(uninit.Fn());
    uninit.Wait("uninit");
    std::fflush(stdout);
    return step;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::printf("usage: %s <platform host:port> <live token> <log folder> <media file> <its frame rate>\n",
                    argv[0]);
        return 100;
    }
    // The leak check at the end of a sanitizer build's run still sees what Mesa's drivers keep.
    vktest::KeepGlDriversLoaded();
    const std::string platform = argv[1];
    const std::string token = argv[2];
    const char* logFolder = argv[3];
    const std::string media = argv[4];
    const int fps = std::atoi(argv[5]);

    // 1: the client's settings, handed over before anything else.
    const std::string platformUrl = "http://" + platform;
    const std::string monitor = platform + "/mon";
    const struct {
        const char* key;
        std::string value;
    } settings[] = {
        {"vksdk.live.host.prod", platform},
        {"vksdk.live.scheme", "http"},
        {"vksdk.ipInfo.url", platformUrl},
        {"vksdk.monitor.host.prod", monitor},
    };
    for (const auto& setting : settings) {
        if (SetSdkSetting(setting.key, setting.value.c_str()) != 0) return Fail(1, setting.key);
    }
    if (SetSdkSetting("http.caFile", "/nowhere") != -1) return Fail(1, "a key of the client's own was taken");

    // 2: initialisation.
    VelkanLiveSDK* sdk = VelkanLiveSDK::getInstance();
    sdk->SetEnvMode(0);
    sdk->SetLogPath(logFolder);
    Answer init;
    sdk->initSdk("app1", kUser, token.c_str(), "acct", init.Fn());
    if (init.Wait("init") != 0) return Fail(2, "init");

    // 3: the room, entered as its anchor.
    Answer entered;
    sdk->entryRoom(kRoom, 1, 1, 0, kUser, "13800000000", "c1", "company", "subject", entered.Fn());
    if (entered.Wait("entry") != 0) return Fail(3, "entry");

    // 4: the media file, shared in a loop.
    if (sdk->ShareMediaFile(media.c_str(), true, nullptr, nullptr) != 0) return Fail(4, "media file share");

    // 5: the push.
    char key[256] = {};
    Answer pushed;
    sdk->startPushStream(media.c_str(), 1, key, pushed.Fn());
    if (pushed.Wait("push") != 0) return Fail(5, "push");
    const auto fail = [&](int step, const char* what) { return FailAndStop(sdk, step, what, key, media.c_str()); };

    // 6: the stream pulled back from the CDN: its frames, and the rate they come at.
    Pulled pulled;
    if (!sdk->SetPlayVideoCallback(kPulled, VIDEO_FORMAT_ARGB32, &Pulled::OnFrame, &pulled)) {
        return fail(6, "frame callback");
    }
    if (sdk->StartPullStream(kPulled, LIVE_STREAM_TC_ORIGINAL) != 0) return fail(6, "pull");
    if (!pulled.WaitFrames(kFramesWanted)) {
        {
            std::lock_guard<std::mutex> lock(pulled.mutex);
            std::printf("pulled: %d of %d frames\n", pulled.frames, kFramesWanted);
        }
        return fail(6, "too few frames pulled");
    }
    const RemoteVideoInfo* info = sdk->GetRemoteVideoInfo(kPulled);
    if (info == nullptr) return fail(6, "no remote video information");
    std::printf("pulled: %d frames of %dx%d at %d frames/s\n", kFramesWanted, info->width, info->height, info->fps);
    if (info->fps < fps - 2 || info->fps > fps + 2) return fail(6, "the pulled rate is not the file's");
    if (sdk->StopPullStream(kPulled) != 0) return fail(6, "stop pull");

    // 7: everything stopped, the room left, the library stopped.
    Answer stopped;
    sdk->stopPushStream(key, stopped.Fn());
    if (stopped.Wait("stop push") != 0) return Fail(7, "stop push");
    if (sdk->CloseMediaFile(media.c_str()) != 0) return Fail(7, "close media file");
    Answer left;
    sdk->leaveRoom(kRoom, left.Fn());
    if (left.Wait("leave") != 0) return Fail(7, "leave");
    Answer uninit;
    sdk->unInitSdk(uninit.Fn());
    if (uninit.Wait("uninit") != 0) return Fail(7, "uninit");
    std::printf("outside run: every step done\n");
    std::fflush(stdout);
    return 0;
}
