// Latency from a camera's capture to its render in another process, on the two media roads at 640 x 480 and 15
// frames/s: the vendor road (this process's vendor SDK publishing the camera through the loopback hub server; a viewer
// process's vendor SDK playing it and handing each frame to its render callback) against the core road (this
// process's engine pushing the camera with x264 over RTMP to the nginx fixture; a viewer process's SDK pulling it
// from the CDN road and handing each decoded frame to its frame callback). Goal: the vendor road within 1.5 times the
// core road's latency.
//
// The camera is a numbered synthetic camera of the camera layer (dshow/TestPattern.h: each frame carries its number
// and its capture time on the clock layer, which both processes share), captured by each road as the client captures
// it. The viewer process (this program, run with VKLIVE_LATENCY_VIEWER=1 in its environment) reads the code of every
// frame it renders and answers their latencies; each iteration's manual time is the latency of one picture, so a
// run's figure is the mean latency of its pictures. The quick run (ctest) measures a few pictures.
//
// Adding a figure (the sound's latency, the sound against the picture): the viewer answers "pictures N" with the
// latencies of the next N pictures; a new kind of measurement gets a command of its own in RunViewer (say "sounds N",
// from a tone the publisher's microphone plays), a Road method that asks for it, and a pair of benchmarks with its
// VK_BENCH_RATIO below (its goal 1.5 unless it names its own). The core road already publishes the
// microphone beside the camera, as the client does; AddDevices adds it to the audio layer.
#include <benchmark/benchmark.h>
#include <libyuv/convert_from_argb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "audio/AudioEndpoints.h"
#include "avmanager/AVDeviceEntry.h"
#include "avmanager/AVManager.h"
#include "dshow/DShowBase.h"
#include "dshow/PixelFormat.h"
#include "dshow/TestDevices.h"
#include "dshow/TestPattern.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"
#include "libonair/EngineTestSupport.h"
#include "livecontrol/LiveControlImpl.h"
#include "livemanager/LiveManager.h"
#include "support/ChildCommands.h"
#include "support/DrivenChild.h"
#include "support/GlDrivers.h"
#include "support/HubServerProcess.h"
#include "support/RtmpServer.h"
#include "support/SourcePaths.h"
#include "support/TempDir.h"
#include "win/Clock.h"
#include "zego/ExternalRender.h"
#include "zego/LiveRoom.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFps = 15;
constexpr char kCameraPath[] = "\\\\?\\synthetic#numbered#0";
constexpr char kCameraName[] = "Numbered Camera";
constexpr char kMicId[] = "{0.0.1.00000000}.{bench-numbered-mic}";
constexpr char kMicName[] = "Bench Microphone";
constexpr char kRoom[] = "latency";
constexpr char kStream[] = "latency";
constexpr char kViewerVariable[] = "VKLIVE_LATENCY_VIEWER";
constexpr int kCameraPush = 3;
constexpr int kVideoKbps = 1000;
constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr uint64_t kAnswerLimitMs = 40'000;
// Pictures measured before the figures count: the viewer's start and the first key frame.
constexpr int kWarmUpPictures = 15;

// ---------------------------------------------------------------------------------------------------------------
// The viewer process

// Latencies of rendered pictures, in render order.
class PictureLog {
public:
    void Add(const uint8_t* luma, int stride, int width, int height) {
        const auto code = dshow::TestPattern::ReadCode(luma, stride, width, height);
        frames_.fetch_add(1);
        if (!code) {
            return;
        }
        const auto latency = static_cast<uint32_t>(static_cast<uint32_t>(win::NowMs()) - code->timeMs);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            latencies_.push_back(latency);
        }
        changed_.notify_all();
    }
    // The next `count` latencies (ms), or fewer when they do not come within the limit.
    std::vector<uint32_t> Take(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, kStartLimit, [&] { return latencies_.size() >= count; });
        std::vector<uint32_t> out;
        while (!latencies_.empty() && out.size() < count) {
            out.push_back(latencies_.front());
            latencies_.pop_front();
        }
        return out;
    }

    // Frames rendered, their code readable or not.
    int Frames() const { return frames_.load(); }

private:
    std::atomic<int> frames_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<uint32_t> latencies_;
};

// The SDK's answers a side waits for: flags its callbacks set, each waited for within kStartLimit.
class Answers {
protected:
    void Set(bool& flag, bool value) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            flag = value;
        }
        changed_.notify_all();
    }
    template <typename Done>
    bool Wait(Done done) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kStartLimit, done);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

// The vendor SDK's callbacks the viewer needs: its answers, and the rendered frames.
class VendorViewer : private Answers,
                     public ZEGO::LIVEROOM::IRoomCallback,
                     public ZEGO::LIVEROOM::ILivePlayerCallback,
                     public ZEGO::EXTERNAL_RENDER::IZegoVideoRenderCallback {
public:
    explicit VendorViewer(PictureLog& log) : log_(log) {}

    bool Play(const std::string& stream) {
        ZEGO::LIVEROOM::SetRoomCallback(this);
        ZEGO::LIVEROOM::SetLivePlayerCallback(this);
        ZEGO::EXTERNAL_RENDER::SetVideoRenderType(ZEGO::AV::kVideoRenderTypeExternalI420);
        ZEGO::EXTERNAL_RENDER::SetVideoRenderCallback(this);
        unsigned char sign[] = {0x01};
        return ZEGO::LIVEROOM::SetUser("viewer", "viewer") && ZEGO::LIVEROOM::InitSDK(1, sign, 1) &&
               Wait([&] { return initialised_; }) && ZEGO::LIVEROOM::LoginRoom(kRoom, 2, "") &&
               Wait([&] { return inRoom_; }) && ZEGO::EXTERNAL_RENDER::EnableVideoRender(true, stream.c_str()) &&
               ZEGO::LIVEROOM::StartPlayingStream(stream.c_str(), nullptr, nullptr) && Wait([&] { return playing_; });
    }

    void OnInitSDK(int code) override { Set(initialised_, code == 0); }
    void OnLoginRoom(int code, const char*, const ZEGO::AV::ZegoStreamInfo*, unsigned int) override {
        Set(inRoom_, code == 0);
    }
    void OnLogoutRoom(int, const char*) override {}
    void OnKickOut(int, const char*) override {}
    void OnDisconnect(int, const char*) override {}
    void OnStreamUpdated(ZEGO::AV::StreamUpdateType, const ZEGO::AV::ZegoStreamInfo*, unsigned int,
                         const char*) override {}
    void OnPlayStateUpdate(int code, const char*) override { Set(playing_, code == 0); }
    void OnVideoRenderCallback(unsigned char** planes, int*, const char*, int width, int height, int* strides,
                               ZEGO::AV::PixelFormat) override {
        log_.Add(planes[0], strides[0], width, height);
    }

private:
    PictureLog& log_;
    bool initialised_ = false;
    bool inRoom_ = false;
    bool playing_ = false;
};

// The SDK's frame function: I420 as asked, or the 32-bit pixels the CDN road may hand out instead (their luma read
// as the client would see them).
void OnCoreFrame(const char*, const char*, NS_VelkanliveSdk::VideoFrame* frame, void* user) {
    if (frame == nullptr || frame->data == nullptr || frame->width <= 0 || frame->height <= 0) {
        return;
    }
    auto* log = static_cast<PictureLog*>(user);
    if (frame->format == NS_VelkanliveSdk::VIDEO_FORMAT_I420) {
        log->Add(frame->data, frame->width, frame->width, frame->height);
    } else if (frame->format == NS_VelkanliveSdk::VIDEO_FORMAT_ARGB32) {
        std::vector<uint8_t> luma(static_cast<size_t>(frame->width) * frame->height);
        libyuv::ARGBToI400(frame->data, frame->width * 4, luma.data(), frame->width, frame->width, frame->height);
        log->Add(luma.data(), frame->width, frame->width, frame->height);
    }
}

// Plays the core road's stream from the CDN road of the SDK, as a viewer's client does.
bool PlayCore(int rtmpPort, PictureLog& log) {
    NS_VelkanliveSdk::PushStreamInfo record;
    record.sn = kStream;
    record.uid = "viewer";
    record.sid = 1;
    record.st = 3001;
    record.t = 1;
    // The address's "rtmp." host label is the user part of the fixture's address.
    record.dn = "@127.0.0.1:" + std::to_string(rtmpPort);
    record.can = "live";
    NS_VelkanliveSdk::LiveRequest::getInstance()->streamInfoAdd(record);
    NS_VelkanliveSdk::VelkanLiveSDK* sdk = NS_VelkanliveSdk::VelkanLiveSDK::getInstance();
    sdk->SetPlayVideoCallback(kStream, NS_VelkanliveSdk::VIDEO_FORMAT_I420, &OnCoreFrame, &log);
    return sdk->StartPullStream(kStream, NS_VelkanliveSdk::LIVE_STREAM_TC_ORIGINAL) == 0;
}

// The viewer process: "play-vendor" | "play-core <rtmp port>" | "pictures <n>" (their latencies in ms).
int RunViewer() {
    PictureLog log;
    std::unique_ptr<VendorViewer> vendor;
    vktest::ChildCommands commands;
    commands.Add("play-vendor", [&](const std::vector<std::string>&) {
        vendor = std::make_unique<VendorViewer>(log);
        return std::string(vendor->Play(kStream) ? "ok" : "failed");
    });
    commands.Add("play-core", [&](const std::vector<std::string>& a) {
        return std::string(PlayCore(static_cast<int>(vktest::ChildCommands::Number(a, 0)), log) ? "ok" : "failed");
    });
    commands.Add("pictures", [&](const std::vector<std::string>& a) {
        std::string out;
        for (uint32_t ms : log.Take(static_cast<size_t>(vktest::ChildCommands::Number(a, 0)))) {
            out += (out.empty() ? "" : " ") + std::to_string(ms);
        }
        return out.empty() ? "none of " + std::to_string(log.Frames()) + " frames" : out;
    });
    const int code = commands.Run();
    std::fflush(nullptr);
    std::_Exit(code);  // the SDKs' threads may still run
}

// ---------------------------------------------------------------------------------------------------------------
// The publishing process (this one) and its roads

struct Setup {
    vktest::TempDir dir{"media-latency"};
    vktest::RtmpServer nginx;
    vktest::HubServerProcess hub;
    std::string program;  // this program, for the viewer
    int pictures = 60;    // measured per run of a benchmark
};
Setup* g_setup = nullptr;

// The camera and the microphone both roads capture.
void AddDevices() {
    dshow::test::CameraSpec camera;
    camera.name = std::wstring(kCameraName, kCameraName + sizeof(kCameraName) - 1);
    camera.path = std::wstring(kCameraPath, kCameraPath + sizeof(kCameraPath) - 1);
    dshow::test::VideoTypeSpec type;
    type.format = dshow::PixelFormat::YUY2;
    type.width = kWidth;
    type.height = kHeight;
    type.interval = dshow::kUnitsPerSecond / kFps;
    camera.types = {type};
    camera.numbered = true;
    dshow::test::AddCamera(camera);
    audio::test::AddEndpoint({kMicId, kMicName, audio::DataFlow::Capture, kMicName});
}

// Starts the viewer process and asks it to play; null (with the reason in `why`) when it does not.
std::unique_ptr<vktest::DrivenChild> StartViewer(const std::string& play, std::string* why) {
    auto viewer = std::make_unique<vktest::DrivenChild>();
    // A log of its own: the driven child's answers are the lines of its log.
    static int started = 0;
    if (!viewer->Start(g_setup->program, g_setup->dir.File("viewer-" + std::to_string(++started) + ".log"),
                       {g_setup->hub.Environment(), std::string(kViewerVariable) + "=1"})) {
        *why = "the viewer did not start";
        return nullptr;
    }
    const std::string answer = viewer->Ask(play, kAnswerLimitMs);
    if (answer != "ok") {
        *why = "the viewer did not play: " + answer + "\n" + viewer->Log();
        return nullptr;
    }
    return viewer;
}

// Measures pictures at the viewer: warm-up first, then one picture's latency per iteration.
void Measure(benchmark::State& state, vktest::DrivenChild& viewer) {
    viewer.Ask("pictures " + std::to_string(kWarmUpPictures), kAnswerLimitMs);
    const std::string answer = viewer.Ask("pictures " + std::to_string(g_setup->pictures), kAnswerLimitMs);
    std::istringstream latencies(answer);
    std::vector<double> seconds;
    for (double ms = 0; latencies >> ms;) seconds.push_back(ms / 1000.0);
    if (seconds.empty()) {
        std::fprintf(stderr, "the viewer's log:\n%s\n", viewer.Log().c_str());
        state.SkipWithError("the viewer measured no picture");
        return;
    }
    size_t next = 0;
    for (auto _ : state) {
        state.SetIterationTime(seconds[next]);
        next = (next + 1) % seconds.size();
    }
    state.counters["pictures"] = static_cast<double>(seconds.size());
}

// The vendor SDK's answers the publisher waits for.
class VendorPublisher : private Answers,
                        public ZEGO::LIVEROOM::IRoomCallback,
                        public ZEGO::LIVEROOM::ILivePublisherCallback {
public:
    bool Publish() {
        ZEGO::LIVEROOM::SetRoomCallback(this);
        ZEGO::LIVEROOM::SetLivePublisherCallback(this);
        unsigned char sign[] = {0x01};
        return ZEGO::LIVEROOM::SetUser("anchor", "anchor") && ZEGO::LIVEROOM::InitSDK(1, sign, 1) &&
               Wait([&] { return initialised_; }) && ZEGO::LIVEROOM::LoginRoom(kRoom, 1, "") &&
               Wait([&] { return inRoom_; }) && ZEGO::LIVEROOM::SetVideoDevice(kCameraPath, 0) &&
               ZEGO::LIVEROOM::SetVideoCaptureResolution(kWidth, kHeight, 0) && ZEGO::LIVEROOM::SetVideoFPS(kFps, 0) &&
               ZEGO::LIVEROOM::EnableCamera(true, 0) && ZEGO::LIVEROOM::StartPublishing("", kStream, 0, "") &&
               Wait([&] { return publishing_; });
    }
    void Stop() {
        ZEGO::LIVEROOM::StopPublishing(0, nullptr, 0);
        ZEGO::LIVEROOM::LogoutRoom();
        ZEGO::LIVEROOM::UnInitSDK();
        ZEGO::LIVEROOM::SetRoomCallback(nullptr);
        ZEGO::LIVEROOM::SetLivePublisherCallback(nullptr);
    }

    void OnInitSDK(int code) override { Set(initialised_, code == 0); }
    void OnLoginRoom(int code, const char*, const ZEGO::AV::ZegoStreamInfo*, unsigned int) override {
        Set(inRoom_, code == 0);
    }
    void OnLogoutRoom(int, const char*) override {}
    void OnKickOut(int, const char*) override {}
    void OnDisconnect(int, const char*) override {}
    void OnStreamUpdated(ZEGO::AV::StreamUpdateType, const ZEGO::AV::ZegoStreamInfo*, unsigned int,
                         const char*) override {}
    void OnPublishStateUpdate(int code, const char*, const ZEGO::AV::ZegoPublishingStreamInfo&) override {
        Set(publishing_, code == 0);
    }

private:
    bool initialised_ = false;
    bool inRoom_ = false;
    bool publishing_ = false;
};

void BM_VendorLatency(benchmark::State& state) {
    VendorPublisher publisher;
    std::string why;
    if (!publisher.Publish()) {
        state.SkipWithError("the vendor SDK did not publish the camera");
    } else if (auto viewer = StartViewer("play-vendor", &why)) {
        Measure(state, *viewer);
    } else {
        state.SkipWithError(why.c_str());
    }
    publisher.Stop();
}
BENCHMARK(BM_VendorLatency)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

// The id under which the engine lists a device of that kind and name.
std::string EngineDeviceId(NS_VelkanliveSdk::LiveControlImpl& engine, int kind, const std::string& name) {
    std::vector<NS_VelkanliveSdk::DeviceInfo> list;
    engine.getDeviceList(kind, list);
    for (const auto& device : list) {
        if (std::string(device.name) == name) return device.id;
    }
    return {};
}

void BM_CoreLatency(benchmark::State& state) {
    vktest::KeepGlDriversLoaded();
    onair_test::ScopedConfigHome home;
    NS_VelkanliveSdk::AV_PARMS params;
    params.camera.fps = params.superDefinition.fps1 = std::to_string(kFps);
    params.camera.outputwidth = params.superDefinition.outputwidth1 = std::to_string(kWidth);
    params.camera.outputheight = params.superDefinition.outputheight1 = std::to_string(kHeight);
    params.camera.videorate = params.superDefinition.videorate1 = std::to_string(kVideoKbps);
    params.camera.ratecontrol = "CBR";
    params.camera.keyinsec = "2";
    params.camera.presetcpu = "veryfast";
    params.camera.audiobitrate = "128";
    auto devices = std::make_shared<avmanager::AVManager>();
    auto streams = std::make_shared<livemanager::LiveManager>();
    NS_VelkanliveSdk::LiveControlImpl engine(devices, streams);
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<int> connected;
    std::string why;
    if (!engine.Init(&params) ||
        engine.openCamera(EngineDeviceId(engine, avmanager::kDeviceCamera, kCameraName).c_str()) != 0 ||
        engine.openMic(EngineDeviceId(engine, avmanager::kDeviceMicrophone, kMicName).c_str()) != 0) {
        state.SkipWithError("the engine or its devices did not start");
    } else if (engine.startPush(kCameraPush, (g_setup->nginx.AppUrl("live") + "/" + kStream).c_str(),
                                [&](int code, const char*) {
                                    std::lock_guard<std::mutex> lock(mutex);
                                    if (!connected) connected = code;
                                    changed.notify_all();
                                }) != 0) {
        state.SkipWithError("the engine's push did not start");
    } else {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, kStartLimit, [&] { return connected.has_value(); });
        lock.unlock();
        if (connected != 0) {
            state.SkipWithError("the engine's push did not connect");
        } else if (auto viewer = StartViewer("play-core " + std::to_string(g_setup->nginx.Port()), &why)) {
            Measure(state, *viewer);
        } else {
            state.SkipWithError(why.c_str());
        }
    }
    engine.stopPush(kCameraPush, "");
    engine.UnInit();
}
BENCHMARK(BM_CoreLatency)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

VK_BENCH_RATIO(picture, "picture latency, capture to the other process's render (vendor / core)", "BM_VendorLatency",
               "BM_CoreLatency");

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv(kViewerVariable) != nullptr) {
        return RunViewer();
    }
    Setup setup;
    g_setup = &setup;
    if (vkbench::IsQuickRun(argc, argv)) {
        setup.pictures = 5;
    }
    setup.program = vktest::BuildRoot() + "/bench/media_latency";
    if (!setup.nginx.Ok()) {
        std::fprintf(stderr, "nginx did not start: %s\n", setup.nginx.Log().c_str());
        return 1;
    }
    if (!setup.hub.Start(vktest::BuildRoot() + "/bin/hub_server", setup.dir.File("hub.log"))) {
        std::fprintf(stderr, "the hub server did not start: %s\n", setup.hub.Log().c_str());
        return 1;
    }
    // This process's vendor SDK meets the viewer at the hub server.
    setenv("VKLIVE_HUB", setup.hub.Address().c_str(), 1);
    AddDevices();
    return vkbench::RunBenchmarks(argc, argv);
}
