// A device manager for the audio/video service's tests that records what it is asked (the ids it receives and the
// thread) and answers as the test scripts, at once or when the test releases the held answer; and a fixture that makes
// it the service's current manager after Start.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "src/Service/AV/AVRoomDeviceMgrFixture.h"

namespace avtest {

// A manager that records what it is asked, with the ids it receives and the thread, and answers as the test scripts:
// at once, or when the test releases the held answer.
class ScriptMgr : public AVDeviceMgrBase {
public:
    const char* GetName() override { return "ScriptMgr"; }
    void OnActive(AVService*, ResultCallback done) override { done(0, "success"); }
    void OnDeactive(ResultCallback done) override { done(0, "success"); }
    void OpenCamera(const std::string& id, bool, CameraCallback done) override { Camera("OpenCamera", id, done); }
    void OpenCamera2(const std::string& id, bool, CameraCallback done) override { Camera("OpenCamera2", id, done); }
    void OpenCameraWithHide(const std::string& id, bool, CameraCallback done) override {
        Camera("OpenCameraWithHide", id, done);
    }
    void CloseCamera(ResultCallback done) override { Plain("CloseCamera", "", done); }
    void CloseCamera2(ResultCallback done) override { Plain("CloseCamera2", "", done); }
    void OpenMic(const std::string& id, bool, bool, ResultCallback done) override { Plain("OpenMic", id, done); }
    void CloseMic(ResultCallback done) override { Plain("CloseMic", "", done); }
    void GetCameraList(DeviceListCallback done) override {
        Note("GetCameraList", "");
        std::list<AVDeviceInfo> copy = devices;
        done(copy);
    }
    void GetMicList(DeviceListCallback done) override {
        Note("GetMicList", "");
        std::list<AVDeviceInfo> copy = devices;
        done(copy);
    }
    unsigned int GetMicVolume() override {
        Note("GetMicVolume", "");
        return 37;
    }
    void SetMicVolume(unsigned int volume) override { Note("SetMicVolume", std::to_string(volume)); }
    void SetMicMute(bool mute) override { Note("SetMicMute", mute ? "1" : "0"); }
    bool EnableLoopback(bool enable) override {
        Note("EnableLoopback", enable ? "1" : "0");
        return enable;
    }
    void SetSpeakerVolume(unsigned int volume) override { Note("SetSpeakerVolume", std::to_string(volume)); }
    unsigned int GetSpeakerVolume() override {
        Note("GetSpeakerVolume", "");
        return 61;
    }

    // ----- shares and the accompaniment: the window as "hwnd:<decimal>", a region as "l,t,r,b" (or "null"), a media
    // file as "<path>|<flag>"; the media open answers `mediaValue`, resume and seek answer `code == 0`.
    void OpenScreenshare(AVWindow window, ResultCallback done) override {
        Plain("OpenScreenshare", "hwnd:" + std::to_string(window), done);
    }
    void OpenScreenshare(const AVRect* region, ResultCallback done) override {
        Plain("OpenScreenshare",
              region == nullptr ? std::string("null")
                                : std::to_string(region->left) + "," + std::to_string(region->top) + "," +
                                      std::to_string(region->right) + "," + std::to_string(region->bottom),
              done);
    }
    void OpenShareDoc(AVWindow window, ResultCallback done) override {
        Plain("OpenShareDoc", "hwnd:" + std::to_string(window), done);
    }
    void CloseScreenshare(ResultCallback done) override { Plain("CloseScreenshare", "", done); }
    void OpenMediaShare(std::string path, bool flag, MediaCallback done) override {
        Note("OpenMediaShare", path + "|" + (flag ? "1" : "0"));
        Answer([this, done] { done(code, text, mediaValue); });
    }
    void PauseMediaShare(ResultCallback done) override { Plain("PauseMediaShare", "", done); }
    bool ResumeMediaShare() override {
        Note("ResumeMediaShare", "");
        return code == 0;
    }
    bool SetMediaSharePos(int position) override {
        Note("SetMediaSharePos", std::to_string(position));
        return code == 0;
    }
    void CloseMediaShare(ResultCallback done) override { Plain("CloseMediaShare", "", done); }
    void OpenSystemAccompany(ResultCallback done) override { Plain("OpenSystemAccompany", "", done); }
    void CloseAccompany(ResultCallback done) override { Plain("CloseAccompany", "", done); }

    // Answers the oldest held operation, waiting (up to ten seconds) for the AV thread to hold one: an operation the
    // test saw asked may not have reached its answer yet. With `stopHolding`, operations from then on answer at once
    // (set only once an answer is held, so the one awaited cannot slip through unheld).
    bool Release(bool stopHolding = false) {
        std::function<void()> answer;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!held.empty()) {
                    answer = std::move(held.front());
                    held.pop_front();
                    if (stopHolding) hold = false;
                    break;
                }
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        answer();
        return true;
    }
    std::vector<std::string> Ops() {
        std::lock_guard<std::mutex> lock(mutex);
        return ops;
    }
    std::vector<std::string> Ids() {
        std::lock_guard<std::mutex> lock(mutex);
        return ids;
    }

    int code = 0;
    std::string text = "done";
    std::atomic<bool> hold{false};
    int answers = 1;  // how often each operation answers (a faulty manager answers more than once)
    std::list<AVDeviceInfo> devices;
    int64_t mediaValue = 2;
    std::vector<std::thread::id> threads;

private:
    void Note(const std::string& op, const std::string& id) {
        std::lock_guard<std::mutex> lock(mutex);
        ops.push_back(op);
        ids.push_back(id);
        threads.push_back(std::this_thread::get_id());
    }
    void Camera(const std::string& op, const std::string& id, const CameraCallback& done) {
        Note(op, id);
        Answer([this, id, done] { done(code, text, id); });
    }
    void Plain(const std::string& op, const std::string& id, const ResultCallback& done) {
        Note(op, id);
        Answer([this, done] { done(code, text); });
    }
    void Answer(std::function<void()> answer) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (hold) {
                held.push_back(std::move(answer));
                return;
            }
        }
        for (int i = 0; i < answers; ++i) answer();
    }

    std::mutex mutex;
    std::vector<std::string> ops;
    std::vector<std::string> ids;
    std::list<std::function<void()>> held;
};

class CameraTest : public AVServiceTest {
protected:
    void SetUp() override {
        AVServiceTest::SetUp();
        Started();
        OnAv([&] { av->ChangeDeviceMgr(&mgr, nullptr); });
        ASSERT_EQ(CurrentName(), "ScriptMgr");
        av->OnDeviceOpened += [this](int bit) { order.push_back("opened:" + std::to_string(bit)); };
        av->OnDeviceClosed += [this](int bit) { order.push_back("closed:" + std::to_string(bit)); };
    }
    void TearDown() override {
        for (std::thread::id thread : mgr.threads) EXPECT_EQ(thread, avThread);
        AVServiceTest::TearDown();
    }
    // A camera completion that also notes its place among the events.
    CameraCallback Camera(CameraResult& r) {
        return [this, &r](int code, std::string text, std::string id) {
            order.push_back("done");
            IntoCamera(r)(code, std::move(text), std::move(id));
        };
    }
    ResultCallback Plain(Result& r) {
        return [this, &r](int code, std::string text) {
            order.push_back("done");
            Into(r)(code, std::move(text));
        };
    }
    ScriptMgr mgr;
    std::vector<std::string> order;
};

}  // namespace avtest
