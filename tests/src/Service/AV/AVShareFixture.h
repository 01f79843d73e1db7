// The audio/video service in an entered room over the scripted device manager, for the share, media-file and
// accompaniment tests: completions and events are noted in the order they ran, each checked to run on the UI thread,
// and every manager call is checked to have come on the AV thread.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "src/Service/AV/ScriptedDeviceMgr.h"

namespace avtest {

class ShareTest : public AVServiceTest {
protected:
    void SetUp() override {
        AVServiceTest::SetUp();
        Started();
        ASSERT_EQ(Entered().code, 0);
        // The room manager's deactivation answers on the AV thread.
        std::atomic<bool> switched{false};
        OnAv([&] { av->ChangeDeviceMgr(&mgr, [&](int, std::string) { switched = true; }); });
        ASSERT_TRUE(trdtest::PumpUntil([&] { return switched.load(); }));
        ASSERT_EQ(CurrentName(), "ScriptMgr");
        av->OnDeviceOpened += [this](int bit) { Note("opened:" + std::to_string(bit)); };
        av->OnDeviceClosed += [this](int bit) { Note("closed:" + std::to_string(bit)); };
    }
    void TearDown() override {
        for (std::thread::id thread : mgr.threads) EXPECT_EQ(thread, avThread);
        AVServiceTest::TearDown();
    }
    // A completion that notes its place among the events.
    ResultCallback Plain(Result& r) {
        return [this, &r](int code, std::string text) {
            Note("done:" + std::to_string(code));
            Into(r)(code, std::move(text));
        };
    }
    void Note(std::string what) {
        EXPECT_EQ(std::this_thread::get_id(), uiThread) << what;
        order.push_back(std::move(what));
    }
    // Opens a share of the region kind with the manager answering 0.
    void RegionShared() {
        AVRect region{1, 2, 3, 4};
        Result r;
        av->OpenScreenshare(&region, Into(r));
        ASSERT_TRUE(Wait(r));
        ASSERT_EQ(r.code, 0) << r.text;
        ASSERT_EQ(av->GetShareState(true), AV_SHARE_REGION_SCREEN_OK);
    }
    // Waits until the manager has been asked `n` operations in all.
    bool Asked(size_t n) {
        return trdtest::PumpUntil([&] { return mgr.Ops().size() >= n; });
    }

    ScriptMgr mgr;
    std::vector<std::string> order;
};

}  // namespace avtest
