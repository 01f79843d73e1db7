// The live-room controller's per-frame routing: a 1280 x 720 frame of 32-bit pixels handed to the audio/video
// service's video-data event, which the controller routes (the seat look-up over four seats, the full-screen check)
// into the seat's view of the main window, against the same frame drawn straight into that view with
// MainWnd::DrawVideoFrame. Each iteration hands one frame of each of the four seats' members.
// The bench thread is the UI thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "Manager/LiveRoomManager.h"
#include "Manager/WndManager.h"
#include "Module/ModuleManager.h"
#include "Module/ModuleRegistrar.h"
#include "Service/AV/AVService.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/Thread/ThreadService.h"
#include "Service/Timer/TimerService.h"
#include "UI/MainWnd.h"
#include "UI/SoUILoader.h"
#include "Util/Log.h"
#include "support/TempDir.h"
#include "toolkit/SComponents.h"
#include "toolkit/TestDriver.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kSeats = 4;
constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 4;

AVService* g_av = nullptr;
MainWnd* g_wnd = nullptr;

std::string Member(int i) { return "member-" + std::to_string(i); }

// One camera frame per seat's member, made once.
struct Frames {
    Frames() : pixels(kFrameBytes, 0x5a), frames(kSeats), records(kSeats) {
        for (int i = 0; i < kSeats; ++i) {
            frames[i].format = NS_VelkanliveSdk::VIDEO_FORMAT_ARGB32;
            frames[i].width = kWidth;
            frames[i].height = kHeight;
            frames[i].sourceKind = NS_VelkanliveSdk::FRAME_SOURCE_CAMERA;
            frames[i].size = static_cast<int32_t>(kFrameBytes);
            frames[i].data = pixels.data();
            records[i].userId = Member(i);
            records[i].frame = &frames[i];
        }
    }
    std::vector<uint8_t> pixels;
    std::vector<NS_VelkanliveSdk::VideoFrame> frames;
    std::vector<USR_FRAMEVIDEO> records;
};

void BM_SeatRoutedFrame(benchmark::State& state) {
    Frames source;
    for (auto _ : state) {
        for (USR_FRAMEVIDEO& record : source.records) g_av->NotifyVideoDataIncoming(&record);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSeats);
}
BENCHMARK(BM_SeatRoutedFrame);

void BM_DirectFrame(benchmark::State& state) {
    Frames source;
    for (auto _ : state) {
        for (int view = 1; view <= kSeats; ++view) g_wnd->DrawVideoFrame(view, kWidth, kHeight, source.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSeats);
}
BENCHMARK(BM_DirectFrame);

VK_BENCH_RATIO(frame, "1280x720 frame into its seat's view", "BM_SeatRoutedFrame", "BM_DirectFrame");

}  // namespace

int main(int argc, char** argv) {
    vktest::TempDir tmp;
    std::filesystem::create_directories(tmp.Path() + "/log");
    InitClientLog(tmp.Path() + "/log");
    int code = 1;
    {
        SoUILoader loader;
        loader.Load();
        loader.SetUiResDir(VK_RESOURCES_DIR);
        ModuleManager::TestScope scope;
        ModuleRegistrar<ThreadService> trdRow;
        ModuleRegistrar<TimerService> timerRow;
        ModuleRegistrar<AVService> avRow;
        ModuleRegistrar<ChatRoomService> chatRow;
        ModuleRegistrar<WndManager> wndRow;
        ModuleRegistrar<LiveRoomManager> roomRow;
        if (loader.LoadApp(nullptr)) {
            ModuleManager::LoadAll();
            g_av = AVService::Create();
            ChatRoomService* chat = ChatRoomService::Create();
            LiveRoomManager* room = LiveRoomManager::Create();
            room->ShowMainWnd();
            g_wnd = dynamic_cast<MainWnd*>(room->GetMainWnd());
            if (g_wnd && chat) {
                g_wnd->ShowLiveRoom("bench");
                IChatRoom::VideoSeqs& seats = *chat->GetVideoSeqs(true);
                for (int i = 0; i < kSeats; ++i) seats.emplace_back(i + 1, AV_DEV_REMOTE_CAMERA, 1, Member(i), false);
                g_wnd->UpdateVideoViews(seats);
                code = vkbench::RunBenchmarks(argc, argv);
            }
            // The window goes before the modules it reads.
            if (MainWnd* wnd = MainWnd::Instance()) wnd->Close();
            toolkit::test::RunUntilIdle();
            g_wnd = nullptr;
            g_av = nullptr;
            ModuleManager::Free();
        }
        loader.UnLoad();
        toolkit::SComponents::Reset();
    }
    ShutdownClientLog();
    return code;
}
