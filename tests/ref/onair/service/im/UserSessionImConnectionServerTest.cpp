// The session's IM connection over the real media library: when the IM hub drops the client's connection, the IM
// layer reports the loss through the library to the session, which records it and fires its event once on the UI
// thread; the connection coming back is reported too.
#include <thread>

#include "ref/onair/service/AVServiceOnairFixture.h"

namespace {

using namespace avonair;

class UserSessionImConnection : public AVServiceOnairTest {
protected:
    // Lets every IM notice reach the library and every posted task of the session run.
    static void Settle() {
        ASSERT_TRUE(im::ImHub::Instance().Drain());
        for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
    }
};

// One case, as the process's library object is released once, when the service unloads.
TEST_F(UserSessionImConnection, ALostConnectionReachesTheSessionOnceAndARestoredOneReconnects) {
    ASSERT_NO_FATAL_FAILURE(LoginAndStart());
    ASSERT_TRUE(session->IsImConnected());
    int fired = 0;
    std::thread::id firedOn;
    session->ImDisconnectedEvent += [&] {
        ++fired;
        firedOn = std::this_thread::get_id();
    };

    im::ImHub::Instance().DropConnection();
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        Settle();
        return fired > 0;
    }));
    EXPECT_FALSE(session->IsImConnected());
    EXPECT_EQ(firedOn, std::this_thread::get_id());
    // The same state again is no news.
    im::ImHub::Instance().DropConnection();
    Settle();
    EXPECT_EQ(fired, 1);

    im::ImHub::Instance().RestoreConnection();
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        Settle();
        return session->IsImConnected();
    }));
    EXPECT_EQ(fired, 1);
}

}  // namespace
