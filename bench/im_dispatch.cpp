// Room system messages through the IM layer: from the IM SDK's receive callback (TXIM::OnNewMessage, on the bench
// thread as the SDK's callback thread would call it) through the batch parse, the group filter, the sender check and
// the record parse to the registered receiver's onSysMsg; against parsing the same message JSON alone with jansson
// (the batch and the command record it carries): the floor every receiver pays.
//
// The message is a push start (command 1) from the platform's sender in the joined group, as the IM SDK hands it
// over, marked read (so no read report goes to the SDK). The media library's log lines go to a handler that formats
// those at INFO and above, as a file log at its usual level does, and writes nothing.
#include <benchmark/benchmark.h>
#include <jansson.h>
#include <util/base.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "BenchRatio.h"
#include "im/ImHub.h"
#include "libim/IMCallback.h"
#include "libim/IMLiveSysMsg.h"
#include "libim/TXIM.h"

namespace {

constexpr char kPrefix[] = "biz_";
constexpr char kGroup[] = "room";
constexpr char kUser[] = "biz_me";
constexpr char kAppId[] = "1400000001";
constexpr char kLogDir[] = "/tmp";
constexpr uint64_t kDrainMs = 10'000;
constexpr int kEnterGroupEvent = 2;

// The push start record as the platform sends it.
constexpr char kPushStart[] =
    R"({"cmd":1,"uid":"10001","dn":"Teacher Wang","can":"10001","sn":"vk_10001_main","sid":3,"st":1,"t":1,)"
    R"("ss":1,"vw":1280,"vh":720,"ms":1,"e720":1,"e480":1,"e240":1,"ea":1,"di_v2":0,"dm":0,"mid":"m1","mtn":0,)"
    R"("mp":0,"msid":"ms_3"})";

// Counts what reaches the receiver.
class CountingReceiver : public IMCallback {
public:
    void onStatus(int type, const char*) override {
        if (type == kEnterGroupEvent) entered = true;
    }
    void onError(int, const char*) override {}
    void onTextMsg(const IMSender&, const char*) override {}
    void onSysMsg(const IMSender&, const IMLiveSysMsg* msg) override {
        if (msg != nullptr) sysMsgs++;
    }
    void onCustomMsg(const IMSender&, const IMCustomMsg&) override {}
    void onGroupReportMessage(int, const char*, int) override {}
    void onGroupTipsMessage(const char*, int, unsigned int) override {}

    std::atomic<bool> entered{false};
    std::atomic<long> sysMsgs{0};
};

// Formats lines at INFO and above and keeps none of them.
void FormattingLogHandler(int level, const char* format, va_list args, void*) {
    if (level > LOG_INFO) return;
    char line[4096];
    std::vsnprintf(line, sizeof line, format, args);
    benchmark::DoNotOptimize(line);
}

// One batch of one message in the joined group, as the IM SDK delivers it.
std::string Batch() {
    json_t* elem = json_pack("{s:i, s:s, s:s}", "elem_type", 3, "custom_elem_data", kPushStart, "custom_elem_desc",
                             "VKIM_LIVE_CMD_DESC");
    json_t* msg = json_pack("{s:[o], s:s, s:I, s:s, s:i, s:b}", "message_elem_array", elem, "message_sender",
                            "biz_administrator", "message_server_time", static_cast<json_int_t>(1'700'000'123),
                            "message_conv_id", "biz_room", "message_conv_type", 2, "message_is_read", 1);
    json_t* batch = json_pack("[o]", msg);
    char* text = json_dumps(batch, JSON_COMPACT);
    std::string out = text != nullptr ? text : "";
    std::free(text);
    json_decref(batch);
    return out;
}

struct Setup {
    TXIM* im = nullptr;
    CountingReceiver receiver;
    std::string batch;
};
Setup* g_setup = nullptr;

void BM_ImDispatch(benchmark::State& state) {
    const long before = g_setup->receiver.sysMsgs.load();
    for (auto _ : state) g_setup->im->OnNewMessage(g_setup->batch.c_str());
    if (g_setup->receiver.sysMsgs.load() - before != static_cast<long>(state.iterations())) {
        state.SkipWithError("a message did not reach the receiver");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ImDispatch);

void BM_JanssonParse(benchmark::State& state) {
    const std::string& batch = g_setup->batch;
    long parsed = 0;
    for (auto _ : state) {
        json_t* root = json_loadb(batch.data(), batch.size(), 0, nullptr);
        json_t* elem = json_array_get(json_object_get(json_array_get(root, 0), "message_elem_array"), 0);
        const char* data = json_string_value(json_object_get(elem, "custom_elem_data"));
        json_t* record = data != nullptr ? json_loads(data, 0, nullptr) : nullptr;
        if (json_integer_value(json_object_get(record, "cmd")) == 1) parsed++;
        json_decref(record);
        json_decref(root);
    }
    if (parsed != static_cast<long>(state.iterations())) state.SkipWithError("the message did not parse");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JanssonParse);

VK_BENCH_RATIO(dispatch, "room system message", "BM_ImDispatch", "BM_JanssonParse");

// init, login and group entry through the IM hub, as the media library does at room entry.
bool EnterGroup(Setup& setup) {
    im::ImHub& hub = im::ImHub::Instance();
    setup.im = static_cast<TXIM*>(IMManager::getInstance());
    if (setup.im == nullptr || setup.im->init(kAppId, "", nullptr, nullptr, nullptr, nullptr, kLogDir, kPrefix) != 0) {
        return false;
    }
    IMManager::setIMCallback(&setup.receiver);
    IMLoginInfo info;
    std::memset(&info, 0, sizeof info);
    std::strcpy(info.appId, kAppId);
    std::strcpy(info.identifier, kUser);
    std::strcpy(info.userSig, "bench-signature");
    setup.im->login(info);
    if (!hub.Drain(kDrainMs)) return false;
    setup.im->EntryChatGroup(kGroup);
    if (!setup.im->WaitEntryThreads(kDrainMs) || !hub.Drain(kDrainMs)) return false;
    return setup.receiver.entered.load();
}

}  // namespace

int main(int argc, char** argv) {
    base_set_log_handler(&FormattingLogHandler, nullptr);
    Setup setup;
    g_setup = &setup;
    setup.batch = Batch();
    int code = 1;
    if (EnterGroup(setup)) code = vkbench::RunBenchmarks(argc, argv);
    IMManager::setIMCallback(nullptr);
    if (setup.im != nullptr) setup.im->Uninit();
    im::ImHub::Instance().Reset();
    g_setup = nullptr;
    return code;
}
