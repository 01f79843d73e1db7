// A child process of the core library's hub server tests: drives the VKL::AVCORE calls (its own client) and its hub,
// and answers what they saw. Run with VKLIVE_HUB set, so its hub is at the test's hub server.
//
// Commands: login <room> | logout | publish <stream> | play <stream> | video <seed> | audio <seed> |
// live <times> <text> | got <video|audio|live> <n> | count <kind> | members <room> [<count>] | identity. The sends
// answer their code and the MD5 of the bytes sent; "got" answers the MD5 of each frame or PCM block received (the
// text of each live message) once that many more arrived; "members" waits for the count when one is given.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "avcore/AvCore.h"
#include "avcore/AvCoreHub.h"
#include "base/MD5.h"
#include "support/ChildCommands.h"
#include "support/PollUntil.h"

namespace {

using namespace VKL::AVCORE;
using vktest::ChildCommands;

constexpr char kServers[] = "127.0.0.1:9000;";
constexpr char kCamera[] = "cam-hash";
constexpr char kMic[] = "mic-hash";
constexpr int kWidth = 16;
constexpr int kHeight = 8;
constexpr int kNoAnswer = 1;          // no code of the library's table
constexpr uint64_t kWaitMs = 15'000;  // below the test's wait for an answer

std::string Md5(const std::string& bytes) { return base::MD5(bytes).ToHexString(); }

std::string Bytes(size_t size, int seed) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        out[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) & 0xFF);
    }
    return out;
}

// Every report, kept by kind.
class Reports : public IRoomCallback, public IPlayerCallback, public IPublisherCallback, public IRenderCallback {
public:
    void onLogin(int code, uint32_t) override { Note("login", std::to_string(code)); }
    void onLogout(int code, uint32_t) override { Note("logout", std::to_string(code)); }
    void onDisconnect(int reason, uint32_t) override { Note("disconnect", std::to_string(reason)); }
    void onPlay(uint32_t, uint32_t, int code) override { Note("play", std::to_string(code)); }
    void onVideoSizeChanged(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void onReceiveLiveMessage(const char* data, int size) override {
        Note("live", std::string(data, static_cast<size_t>(size)));
    }
    void onPublish(uint32_t, uint32_t, int code) override { Note("publish", std::to_string(code)); }
    void onCaptureVideoSizeChanged(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void onVideoData(uint32_t, const RenderVideoFrame* frame) override {
        Note("video", Md5(std::string(reinterpret_cast<const char*>(frame->data), static_cast<size_t>(frame->size))));
    }
    void onRenderAudio(int, const RenderAudioFrame* frame) override {
        Note("audio", Md5(std::string(reinterpret_cast<const char*>(frame->data), static_cast<size_t>(frame->size))));
    }

    // The kind's reports from `from` on, once there are `n` of them beyond it (else those there are).
    std::vector<std::string> Wait(const std::string& kind, size_t from, size_t n) {
        std::vector<std::string> out;
        vktest::PollUntil(
            [&] {
                std::lock_guard<std::mutex> lock(mutex_);
                out = kinds_[kind];
                return out.size() >= from + n;
            },
            kWaitMs);
        out.erase(out.begin(), out.begin() + static_cast<long>(std::min(from, out.size())));
        return out;
    }
    size_t Count(const std::string& kind) {
        std::lock_guard<std::mutex> lock(mutex_);
        return kinds_[kind].size();
    }

private:
    void Note(const std::string& kind, std::string text) {
        std::lock_guard<std::mutex> lock(mutex_);
        kinds_[kind].push_back(std::move(text));
    }

    std::mutex mutex_;
    std::map<std::string, std::vector<std::string>> kinds_;
};

// Makes a call that reports and waits for its report: the report's code, or the call's refusal.
template <typename Call>
std::string Reported(Reports& reports, const std::string& kind, Call call) {
    const size_t before = reports.Count(kind);
    if (const int refused = call(); refused != kOk) {
        return "refused " + std::to_string(refused);
    }
    const std::vector<std::string> got = reports.Wait(kind, before, 1);
    return got.empty() ? std::to_string(kNoAnswer) : got.front();
}

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (const std::string& part : parts) {
        out += (out.empty() ? "" : separator) + part;
    }
    return out;
}

}  // namespace

int main() {
    // Lives to the process's end: the library's thread may report while the process exits.
    auto* reports = new Reports;
    SetRoomCallback(reports);
    SetPlayerCallback(reports);
    SetPublisherCallback(reports);
    SetRenderCallback(reports);
    Init(1, "", 0);
    SetServerInfo(kServers, "other");
    EnableExternalCapture(kCamera, 0x9, 1);
    EnableExternalCapture(kMic, 0x3, 1);
    SetExternalVideoParam(kCamera, 0x9, {kWidth, kHeight, 15, 300'000});
    SetExternalAudioParam(kMic, 0x3, {16000, 1, 16});
    std::map<std::string, size_t> taken;

    ChildCommands commands;
    commands.Add("login", [&](const std::vector<std::string>& a) {
        const auto room = static_cast<uint32_t>(ChildCommands::Number(a, 0));
        return Reported(*reports, "login", [&] { return LoginRoom(room, 0, kLoginModeOther, 3); });
    });
    commands.Add("logout", [&](const std::vector<std::string>&) {
        return Reported(*reports, "logout", [] { return LogoutRoom(); });
    });
    commands.Add("publish", [&](const std::vector<std::string>& a) {
        const auto stream = static_cast<uint32_t>(ChildCommands::Number(a, 0));
        return Reported(*reports, "publish",
                        [&] { return StartPublishExternal(stream, 0xB, "mic-hash;cam-hash", 0, ""); });
    });
    commands.Add("play", [&](const std::vector<std::string>& a) {
        const auto stream = static_cast<uint32_t>(ChildCommands::Number(a, 0));
        return Reported(*reports, "play", [&] { return StartPlay(stream, 0, nullptr); });
    });
    commands.Add("video", [](const std::vector<std::string>& a) {
        const std::string frame = Bytes(kWidth * kHeight * 3 / 2, static_cast<int>(ChildCommands::Number(a, 0)));
        const int code = SendExternalVideoData(kCamera, 0.0, reinterpret_cast<const uint8_t*>(frame.data()),
                                               static_cast<int>(frame.size()), 0);
        return std::to_string(code) + " " + Md5(frame);
    });
    commands.Add("audio", [](const std::vector<std::string>& a) {
        const std::string pcm = Bytes(320, static_cast<int>(ChildCommands::Number(a, 0)));
        const int code = SendExternalAudioData(kMic, 0.0, reinterpret_cast<const uint8_t*>(pcm.data()),
                                               static_cast<int>(pcm.size()), 0);
        return std::to_string(code) + " " + Md5(pcm);
    });
    commands.Add("live", [](const std::vector<std::string>& a) {
        const std::string& text = a.at(1);
        unsigned char id[16] = {};
        std::memcpy(id, text.data(), std::min(text.size(), sizeof(id)));
        int code = kOk;
        for (int64_t i = 0; i < ChildCommands::Number(a, 0) && code == kOk; ++i) {
            code = sendLiveMessage(id, text.data(), static_cast<int>(text.size()));
        }
        return std::to_string(code);
    });
    commands.Add("got", [&](const std::vector<std::string>& a) {
        const std::string& kind = a.at(0);
        const std::vector<std::string> got =
            reports->Wait(kind, taken[kind], static_cast<size_t>(ChildCommands::Number(a, 1)));
        taken[kind] += got.size();
        return Joined(got, " ");
    });
    commands.Add("count", [&](const std::vector<std::string>& a) { return std::to_string(reports->Count(a.at(0))); });
    commands.Add("members", [](const std::vector<std::string>& a) {
        const auto room = static_cast<uint32_t>(ChildCommands::Number(a, 0));
        std::vector<std::string> members;
        vktest::PollUntil(
            [&] {
                members = avcore::AvCoreHub::Instance().RoomMembers(kServers, room);
                return a.size() < 2 || members.size() == static_cast<size_t>(ChildCommands::Number(a, 1));
            },
            kWaitMs);
        return Joined(members, ",");
    });
    commands.Add("identity",
                 [](const std::vector<std::string>&) { return avcore::AvCoreHub::Instance().Client().Identifier(); });
    const int code = commands.Run();
    // Ends at once: the library's threads may still run, and nothing of the process needs tearing down.
    std::fflush(nullptr);
    std::_Exit(code);
}
