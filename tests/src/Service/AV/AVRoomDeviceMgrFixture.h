// The room device manager inside an entered room (as its anchor), over the scripted SDK with two cameras and two
// microphones listed. Its operations are called on the AV thread, as the service calls them; their answers are read
// there too.
#pragma once

#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "src/Service/AV/AVServiceFixture.h"

namespace avtest {

// What a camera completion received, and on which thread.
struct CameraResult {
    int calls = 0;
    int code = -1000;
    std::string text;
    std::string id;
    std::thread::id thread;
};

inline CameraCallback IntoCamera(CameraResult& r) {
    return [&r](int code, std::string text, std::string id) {
        ++r.calls;
        r.code = code;
        r.text = std::move(text);
        r.id = std::move(id);
        r.thread = std::this_thread::get_id();
    };
}

class RoomMgrTest : public AVServiceTest {
protected:
    void SetUp() override {
        AVServiceTest::SetUp();
        ListDevices();
        firstRoomCall = sdk->Calls().size();  // the module's loading calls the SDK on the UI thread
        Started();
        ASSERT_EQ(Entered().code, 0);
        ASSERT_EQ(CurrentName(), "AVRoomDeviceMgr");
        mgr = av->RoomDeviceMgr();
        av->OnRoomDisconnectEvent +=
            [this](int code, std::string text) { events.push_back("disconnect:" + std::to_string(code) + ":" + text); };
    }
    void TearDown() override {
        // Every SDK call the service and the manager made ran on the AV thread.
        const auto calls = sdk->CallRecords();
        for (size_t i = firstRoomCall; i < calls.size(); ++i) EXPECT_EQ(calls[i].thread, avThread) << calls[i].text;
        AVServiceTest::TearDown();
    }

    void ListDevices() {
        sdk->SetNumberedDevices(NS_VelkanliveSdk::AV_DEVICE_CAMERA, "cam", 2);
        sdk->SetNumberedDevices(NS_VelkanliveSdk::AV_DEVICE_MICROPHONE, "mic", 2);
    }
    // Forgets the SDK's records and scripts (the two cameras and microphones stay listed).
    void ResetSdk() {
        sdk->Reset();
        ListDevices();
        firstRoomCall = 0;
    }
    // Pumps the UI thread (the service's stops answer there) until `answered` holds on the AV thread, where the
    // manager's completions run.
    bool WaitOnAv(const std::function<bool()>& answered) {
        return trdtest::PumpUntil([&] {
            sdk->WaitIdle();
            bool done = false;
            OnAv([&] { done = answered(); });
            return done;
        });
    }
    // Runs a manager operation on the AV thread and waits for its answer.
    Result Call(const std::function<void(ResultCallback)>& op) {
        Result r;
        OnAv([&] { op(Into(r)); });
        EXPECT_TRUE(WaitOnAv([&] { return r.calls > 0; }));
        return r;
    }
    CameraResult CallCamera(const std::function<void(CameraCallback)>& op) {
        CameraResult r;
        OnAv([&] { op(IntoCamera(r)); });
        EXPECT_TRUE(WaitOnAv([&] { return r.calls > 0; }));
        return r;
    }
    CameraResult OpenCamera(const std::string& id) {
        return CallCamera([&](CameraCallback done) { mgr->OpenCamera(id, false, std::move(done)); });
    }
    Result OpenMic(const std::string& id) {
        return Call([&](ResultCallback done) { mgr->OpenMic(id, false, false, std::move(done)); });
    }
    // The SDK calls made since `from` (an index into the records), with the given prefixes only when some are given.
    std::vector<std::string> CallsSince(size_t from, const std::vector<std::string>& prefixes = {}) {
        std::vector<std::string> texts;
        const auto all = sdk->Calls();
        for (size_t i = from; i < all.size(); ++i) {
            bool keep = prefixes.empty();
            for (const auto& p : prefixes) keep = keep || all[i].rfind(p, 0) == 0;
            if (keep) texts.push_back(all[i]);
        }
        return texts;
    }
    // A manager field read on the AV thread.
    template <class T>
    T OnAvRead(const std::function<T()>& read) {
        T value{};
        OnAv([&] { value = read(); });
        return value;
    }
    // Starts the camera push through the service and waits for its answer.
    Result CameraPushStarted() {
        Result r;
        av->StartPushCameraStream(Into(r));
        EXPECT_TRUE(Wait(r));
        return r;
    }

    AVRoomDeviceMgr* mgr = nullptr;
    size_t firstRoomCall = 0;
    std::vector<std::string> events;
};

}  // namespace avtest
