// The room's small windows over the main window fixture: the real chat-room service at the loopback platform with
// the room "R1" current, the real controller, the manual clock, and helpers to script member pages and serve
// real avatar pictures.
#pragma once

#include <json/value.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"
#include "src/UI/MainWndFixture.h"
#include "support/PlatformServer.h"
#include "support/SourcePaths.h"
#include "toolkit/TestDriver.h"

namespace roomwndtest {

constexpr const char* kForbidPath = "/learn/app/clientapi/live/forbidList.do";
constexpr const char* kViewersPath = "/learn/app/clientapi/live/queryLiveRoomViewers.do";
constexpr const char* kSearchPath = "/learn/app/clientapi/live/viewer/search.do";

inline Json::Value Member(const std::string& id, const std::string& photo = "") {
    Json::Value m;
    m["userId"] = id;
    m["userName"] = "Name " + id;
    m["userPhoto"] = photo;
    return m;
}

// A member page: `key` ("list", "viewArr", "viewerArr") holding the members with the ids `ids`.
inline Json::Value Page(const char* key, const std::vector<std::string>& ids) {
    Json::Value body;
    body[key] = Json::Value(Json::arrayValue);
    for (const std::string& id : ids) body[key].append(Member(id));
    return body;
}

// `count` ids "<prefix>000", "<prefix>001", ... from `first` on.
inline std::vector<std::string> Ids(const std::string& prefix, int first, int count) {
    std::vector<std::string> ids;
    for (int i = first; i < first + count; ++i) {
        std::string n = std::to_string(i);
        ids.push_back(prefix + std::string(3 - std::min<size_t>(3, n.size()), '0') + n);
    }
    return ids;
}

class RoomWndsTest : public MainWndFixture<chatroomtest::ChatRoomServerTest> {
protected:
    void SetUp() override {
        ChatRoomServerTest::SetUp();
        OpenMainWnd([this] { ASSERT_NO_FATAL_FAILURE(StartLoggedIn()); });
    }

    toolkit::SWindow* In(toolkit::SHostWnd* host, const char* name) {
        toolkit::SWindow* w = toolkit::test::Find(host, name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    bool Visible(toolkit::SHostWnd* host, const char* name) {
        toolkit::SWindow* w = In(host, name);
        return w && w->IsVisible();
    }
    std::string Text(toolkit::SHostWnd* host, const char* name) { return toolkit::test::TextUtf8(In(host, name)); }
    // Moves the manual clock on and lets the UI thread's timers run.
    void Ms(int ms) {
        clock->Advance(ms);
        for (int i = 0; i < 3; ++i) trdtest::PumpOnce();
        toolkit::test::RunUntilIdle();
    }
    // Runs the UI thread until `done` holds (real replies from the loopback server).
    template <class Pred>
    bool Until(Pred done) {
        const bool ok = trdtest::PumpUntil([&] {
            toolkit::test::RunUntilIdle();
            return done();
        });
        toolkit::test::RunUntilIdle();
        return ok;
    }
    // Lets whatever is on its way arrive.
    void Settle() {
        for (int i = 0; i < 30; ++i) trdtest::PumpOnce();
        toolkit::test::RunUntilIdle();
    }
    size_t Requests(const char* path) { return server.RequestsTo(path).size(); }
    // The room "R1" current, the user "u1" an anchor in the role `identity`.
    ChatRoomDetail* Room(const std::string& identity) {
        ChatRoomDetail* r = EnterSeatRoom("u1", identity);
        EXPECT_NE(r, nullptr);
        return r;
    }

    // A real picture, served as an avatar at /avatars/<name>.
    std::string ServeAvatar(const std::string& name) {
        std::ifstream in(vktest::SourceRoot() + "/resources/soui/image/avatar_female_30x30.png", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        server.Route("GET", "/avatars/" + name, vktest::ServerReply::Bytes(bytes, "image/png"));
        return server.HttpUrl() + "/avatars/" + name;
    }
    std::string MissingAvatar(const std::string& name) {
        server.Route("GET", "/avatars/" + name, vktest::ServerReply::Status(404));
        return server.HttpUrl() + "/avatars/" + name;
    }
    IWndManager* Registry() { return Get<IWndManager>(); }
};

}  // namespace roomwndtest
