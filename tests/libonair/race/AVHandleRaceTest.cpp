// Handle lookups on other threads while the device manager adds and removes handles: a looked-up handle stays alive
// and usable until its caller lets go (also under AddressSanitizer and ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "avmanager/avhandle/AVHandle.h"
#include "libonair/avmanager/avhandle/HandleDoubles.h"

namespace {

TEST(AVHandleRace, LookupsRacingRemovalsStayClean) {
    onair_test::HandleCalls calls;
    avmanager::AVHandle handles([&calls](int kind) { return onair_test::MakeDouble(&calls, kind); });
    avmanager::AVDeviceEntry camera;
    camera.kind = 4;
    avmanager::AVDeviceEntry mic;
    mic.kind = 1;

    std::atomic<bool> done{false};
    std::atomic<int> found{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!done.load()) {
                for (int kind : {1, 4}) {
                    std::shared_ptr<avmanager::tHandle> handle = handles.getHandle(kind);
                    if (handle == nullptr) continue;
                    if (handle->category() > 0) found++;
                }
            }
        });
    }
    for (int round = 0; round < 300; ++round) {
        ASSERT_TRUE(handles.addDevice(&camera));
        ASSERT_TRUE(handles.addDevice(&mic));
        handles.addDeviceCallback(avmanager::AVHandleCallback{4, 2, nullptr, nullptr});
        handles.removeDevice(4);
        handles.removeDevice(1);
    }
    done = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(calls.alive.load(), 0);
    EXPECT_EQ(calls.uninit, 600);
}

}  // namespace
