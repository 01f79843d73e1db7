// The chat view's AddMsg of one line with text and two emoticons (the program's emoticon pictures at 24 x 24) into a
// view already holding 250 lines, against the same into a view holding 10. Both sides lay the text out after each
// line (AddMsg scrolls to the bottom), so the ratio shows what the text already held costs each new line. The view
// is brought back to its size outside the timing; the manual clock keeps the burst limit out of the way.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BenchRatio.h"
#include "Module/ModuleManager.h"
#include "Service/Im/ImMsg.h"
#include "Service/Im/ItemImage.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MsgContent.h"
#include "UI/Controls/ChatViewer.h"
#include "toolkit/SApplication.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/SRenderFactory.h"
#include "win/Clock.h"

namespace {

Im::ImMsg* NewLine(int n) {
    const std::string picture = std::string(VK_RESOURCES_DIR) + "/emoticon/000" + std::to_string(1 + n % 9) + "@2x.png";
    auto* content = new Im::MsgContent(std::make_unique<Im::ItemText>("第" + std::to_string(n) + "行 hello"));
    content->AppendItem(std::make_unique<Im::ItemImage>("", "", "", picture, 24, 24));
    content->AppendItem(std::make_unique<Im::ItemText>("中间"));
    content->AppendItem(std::make_unique<Im::ItemImage>("", "", "", picture, 24, 24));
    content->SetSituation(1);
    auto* msg = new Im::ImMsg;
    msg->SetSenderName("观众" + std::to_string(n));
    msg->SetContent(content);
    content->Release();
    return msg;
}

void AddLine(ChatViewer* view, int n) {
    Im::ImMsg* msg = NewLine(n);
    view->AddMsg(msg);
    msg->Release();
}

void Run(benchmark::State& state, int held) {
    auto clock = win::ManualClock::Install();
    {
        toolkit::SApplication app(std::make_shared<toolkit::SRenderFactory>(), nullptr, "SOUIHOST");
        app.RegisterWindowClass<ChatViewer>();
        toolkit::SHostWnd host;
        host.Create(nullptr, 0, 0, 320, 480);
        host.CreateChildren(R"(<chatviewer name="v" pos="0,0,-0,-0" maxBuf="64000"/>)");
        auto* view = host.FindChildByName2<ChatViewer>("v");
        auto refill = [&] {
            view->Clear();
            for (int i = 0; i < held; ++i) {
                clock->Advance(30);
                AddLine(view, i);
            }
        };
        refill();
        int n = held;
        for (auto _ : state) {
            AddLine(view, n++);
            state.PauseTiming();
            clock->Advance(30);
            if (view->GetMessages().size() >= static_cast<size_t>(held) + 40) refill();
            state.ResumeTiming();
        }
    }
    win::ManualClock::Uninstall();
}

void BM_AddMsgHolding250(benchmark::State& state) { Run(state, 250); }
void BM_AddMsgHolding10(benchmark::State& state) { Run(state, 10); }

BENCHMARK(BM_AddMsgHolding250);
BENCHMARK(BM_AddMsgHolding10);
VK_BENCH_RATIO(chat_viewer, "a chat line with two emoticons, 250 lines held against 10", "BM_AddMsgHolding250",
               "BM_AddMsgHolding10");

}  // namespace
