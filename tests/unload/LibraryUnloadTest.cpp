// Unloading the media library and the whiteboard library with requests in flight: after their Uninit and dlclose
// the process runs exactly the threads it ran before loading them.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <json/value.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "IDoc.h"
#include "IDocNetwork.h"
#include "IHttpClient.h"
#include "libim/IMManager.h"
#include "support/PlatformServer.h"
#include "support/ReplyGate.h"
#include "support/TempDir.h"
#include "support/ThreadCount.h"

namespace {

using vktest::ServerReply;

const char kHeldPath[] = "/held";
const char kListPath[] = "/learn/app/clientapi/live/webfile/fileList.do";
const char kImLookup[] = "_ZN9IMManager11getInstanceEv";
const char kDocLookup[] = "_ZN10VKLiveWbss4IDoc11GetInstanceEv";
const char kHttpLookup[] = "_ZN4Http11IHttpClient11GetInstanceEv";

std::atomic<int> g_onairDone{0};

// Whether a file of that path is mapped into the process (a library dlclose really unloaded is not).
bool Mapped(const std::string& path) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const std::string name = std::filesystem::path(path).filename().string();
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos) return true;
    return false;
}
void CountOnairDone(int) { g_onairDone.fetch_add(1); }

// Loads a library for one test; the test unloads it with Unload.
class Library {
public:
    explicit Library(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() { Unload(); }
    bool Loaded() const { return handle_ != nullptr; }
    template <typename F>
    F Find(const char* name) const {
        return reinterpret_cast<F>(dlsym(handle_, name));
    }
    void Unload() {
        if (handle_) dlclose(handle_);
        handle_ = nullptr;
    }

private:
    void* handle_;
};

// System libraries that keep memory for the process and free none of it when unloaded: the drawing libraries' caches
// (the client program links these itself, as its toolkit paints with them), the OpenMP runtime under the media
// libraries, which allocates when it starts, and the JACK client under FFmpeg's device library, which allocates its
// tables when loaded. This program holds them loaded, so the leak check sees only ours.
void HoldSystemLibraries() {
    for (const char* name :
         {"libcairo.so.2", "libfreetype.so.6", "libfontconfig.so.1", "libgomp.so.1", "libjack.so.0"}) {
        dlopen(name, RTLD_NOW | RTLD_NODELETE);
    }
}

class LibraryUnload : public ::testing::Test {
protected:
    void SetUp() override {
        HoldSystemLibraries();
        server_.RouteHandler("*", kHeldPath, gate_.Hold(ServerReply::Bytes(R"({"code":0})", "application/json")));
        server_.RouteHandler("*", kListPath, gate_.Hold(ServerReply::Bytes(R"({"code":0})", "application/json")));
        upload_ = tmp_.Path() + "/upload.txt";
        std::ofstream(upload_) << "upload body";
    }

    vktest::PlatformServer server_;
    vktest::ReplyGate gate_;
    vktest::TempDir tmp_{"unload"};
    std::string upload_;
};

TEST_F(LibraryUnload, MediaLibraryWithRequestsInFlightLeavesNoThread) {
    const size_t before = test_support::BaselineThreadCount();  // the server's threads are all up
    const std::string namesBefore = test_support::ProcessThreadNames();
    Library lib(VK_ONAIR_PROBE);
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    auto start = lib.Find<int (*)(const char*, const char*, void (*)(int))>("OnairProbeStartRequests");
    auto workers = lib.Find<void (*)(const char*)>("OnairProbeStartWorkers");
    auto uninit = lib.Find<void (*)()>("OnairProbeUninit");
    ASSERT_TRUE(start && workers && uninit);
    const std::string url = server_.HttpUrl() + kHeldPath;
    const int started = start(url.c_str(), upload_.c_str(), &CountOnairDone);
    workers("unload-group");
    ASSERT_TRUE(gate_.WaitForHeld(static_cast<size_t>(started)));
    EXPECT_GT(test_support::ProcessThreadCount(), before);
    uninit();
    lib.Unload();
    EXPECT_FALSE(Mapped(VK_ONAIR_PROBE));
    EXPECT_EQ(g_onairDone.load(), started);  // every request completed once, as a failure, during the unload
    EXPECT_EQ(test_support::WaitForThreadCount(before), before) << namesBefore << "\n"
                                                                << test_support::ProcessThreadNames();
    gate_.Open();
}

TEST_F(LibraryUnload, MediaLibraryExportedManagerLeavesNoThread) {
    const size_t before = test_support::BaselineThreadCount();  // the server's threads are all up
    const std::string namesBefore = test_support::ProcessThreadNames();
    Library lib(VK_ONAIR_LIBRARY);
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    auto lookup = lib.Find<IMManager* (*)()>(kImLookup);
    ASSERT_NE(lookup, nullptr);
    IMManager* manager = lookup();
    ASSERT_NE(manager, nullptr);
    manager->EntryChatGroup("unload-group");  // its join runs on a thread of its own
    manager->Uninit();
    lib.Unload();
    EXPECT_FALSE(Mapped(VK_ONAIR_LIBRARY));
    EXPECT_EQ(test_support::WaitForThreadCount(before), before) << namesBefore << "\n"
                                                                << test_support::ProcessThreadNames();
}

TEST_F(LibraryUnload, WhiteboardWithRequestsInFlightLeavesNoThread) {
    const size_t before = test_support::BaselineThreadCount();  // the server's threads are all up
    const std::string namesBefore = test_support::ProcessThreadNames();
    Library lib(VK_WBSS_LIBRARY);
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    auto doc = lib.Find<VKLiveWbss::IDoc* (*)()>(kDocLookup);
    auto http = lib.Find<Http::IHttpClient* (*)()>(kHttpLookup);
    ASSERT_TRUE(doc && http);

    std::atomic<int> jsonDone{0};
    Http::PostCbToken* token = http()->Get(server_.HttpUrl() + kHeldPath, "", "", "",
                                           [&](int, std::string, Json::Value&) { jsonDone.fetch_add(1); });
    ASSERT_NE(token, nullptr);
    VKLiveWbss::IDocNetwork* network = doc()->GetNetwork();
    ASSERT_NE(network, nullptr);
    network->SetParam(0, server_.HttpUrl());
    std::atomic<int> initDone{0};
    network->Init(tmp_.Path(), [&](int, std::string) { initDone.fetch_add(1); });
    doc()->OpenBoard([](int, std::string) {});  // the render worker starts with an open board
    ASSERT_TRUE(gate_.WaitForHeld(2));
    EXPECT_GT(test_support::ProcessThreadCount(), before);

    std::atomic<int> uninitDone{0};
    network->Uninit([&](int, std::string) { uninitDone.fetch_add(1); });
    token->Release();
    lib.Unload();
    EXPECT_FALSE(Mapped(VK_WBSS_LIBRARY));
    EXPECT_EQ(uninitDone.load(), 1);
    EXPECT_EQ(jsonDone.load(), 1);  // completed once, as a failure, during the unload
    EXPECT_EQ(initDone.load(), 1);
    EXPECT_EQ(test_support::WaitForThreadCount(before), before) << namesBefore << "\n"
                                                                << test_support::ProcessThreadNames();
    gate_.Open();
}

}  // namespace
