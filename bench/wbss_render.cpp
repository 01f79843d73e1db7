// Pages per second of the whiteboard's render path (render the current page, copy its canvas out, deliver it to one
// frame callback), for courseware, board and loading pages and for pages full of drawings, at the default view size
// and at 1920 × 1080. Mouse drawing renders at most once per 66 ms, so every case must stay far above 15 pages/s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "CArrow.h"
#include "CBoardPage.h"
#include "CCircle.h"
#include "CDoc.h"
#include "CLine.h"
#include "CMarkLine.h"
#include "CRect.h"
#include "CText.h"
#include "FramesThread.h"
#include "gdi/Surface.h"

using namespace VKLiveWbss;
namespace fs = std::filesystem;

namespace {

// The order matters: BM_Render casts its first argument to Kind, and Sizes registers the numbers 0
// to 4 and spells them out in its argument name. A new or moved kind has to be changed in all
// three places.
enum class Kind { Courseware, Board, Loading, Strokes, Mixed };

// The static is filled on the first call, so every later call gets the same folder. The process id
// in its name keeps two runs at the same time apart.
fs::path TempFolder() {
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("wbss_bench_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// The file name carries only the width, and a file already there is returned unchanged, so the
// sizes used need different widths, as 720 and 1920 have.
std::string Picture(int w, int h) {
    const std::string path = (TempFolder() / ("page_" + std::to_string(w) + ".png")).string();
    if (fs::exists(path)) return path;
    auto s = gdi::Surface::Create(w, h);
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    // i counts bytes, four to a pixel, so i / 4 is the pixel and i / 4 / w its row. With w = 720,
    // byte 2880 is pixel 720, the first of row 1: blue 720 % 251 = 218, green 1. Alpha stays 0xFF,
    // so the page is opaque.
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = static_cast<uint8_t>(i / 4 % 251);
        px[i + 1] = static_cast<uint8_t>(i / 4 / w % 241);
        px[i + 2] = 0x80;
        px[i + 3] = 0xFF;
    }
    s->CopyFromStraightBgra(px.data(), w * 4);
    s->WritePng(path);
    return path;
}

// Handwriting-like strokes: each starts somewhere on the page and moves a few pixels per mouse message.
void AddStrokes(CPage* page, int w, int h) {
    for (int s = 0; s < 200; ++s) {
        auto line = std::make_unique<CLine>();
        // Both w and h must be above 200, or the remainder divides by zero or places strokes
        // wrongly. At w = 720, x starts between 50 and 569.
        int x = (s * 97) % (w - 200) + 50, y = (s * 61) % (h - 200) + 50;
        for (int p = 0; p < 50; ++p) {
            // x moves by -2 to 6 and y by -3 to 3, so a stroke drifts about 100 pixels to the
            // right over its 50 points.
            x += (p * 7 + s) % 9 - 2;
            y += (p * 5 + s * 3) % 7 - 3;
            line->AddPoint(x, y);
        }
        page->AddShape(std::move(line));
    }
}

void AddMixed(CPage* page, int w, int h) {
    for (int i = 0; i < 20; ++i) {
        auto mark = std::make_unique<CMarkLine>();
        // Points wrap at the page's edges. At w = 720 the last mark line (i = 19) goes from x =
        // 710 at p = 11 to x = 1 at p = 12, a segment across almost the whole page.
        for (int p = 0; p < 30; ++p) mark->AddPoint((i * 31 + p * 11) % w, (i * 23 + p * 7) % h);
        page->AddShape(std::move(mark));
        auto circle = std::make_unique<CCircle>();
        circle->SetStart(i * 30 % w, i * 20 % h);
        circle->SetEnd((i * 30 + 80) % w, (i * 20 + 60) % h);
        page->AddShape(std::move(circle));
        auto rect = std::make_unique<CRect>();
        rect->SetStart(i * 25 % w, i * 15 % h);
        rect->SetEnd((i * 25 + 90) % w, (i * 15 + 50) % h);
        page->AddShape(std::move(rect));
        auto arrow = std::make_unique<CArrow>();
        arrow->SetStart(i * 20 % w, i * 10 % h);
        arrow->SetEnd((i * 20 + 120) % w, (i * 10 + 40) % h);
        page->AddShape(std::move(arrow));
        page->AddText(
            std::make_unique<CText>(L"课件批注 note", static_cast<float>(i * 33 % w), static_cast<float>(i * 27 % h)));
    }
}

void BM_Render(benchmark::State& state) {
    const Kind kind = static_cast<Kind>(state.range(0));
    const int w = static_cast<int>(state.range(1));
    const int h = static_cast<int>(state.range(2));
    CBoardPage::ResetBoardSizeForTest();
    FramesThread worker;
    auto doc = std::make_unique<CDoc>(nullptr, worker);
    std::vector<WbssDocData*> records;
    auto* record = new WbssDocData;
    record->id = "bench";
    record->loadState = 3;
    record->status = 20;
    // Nothing here creates missing.png, so the loading case has no picture to show; every other
    // kind gets a real picture of the view's size.
    record->pagePaths = {kind == Kind::Loading ? (TempFolder() / "missing.png").string() : Picture(w, h)};
    records.push_back(record);
    doc->Init((TempFolder() / "root").string(), records);
    doc->SetViewSize(w, h);
    int64_t bytes = 0;
    doc->AddFrameCallback([&bytes](int fw, int fh, void* pixels) {
        // A call without pixels adds nothing; a 720 x 576 frame adds 1,658,880 bytes.
        if (pixels) bytes += static_cast<int64_t>(fw) * fh * 4;
    });
    if (kind == Kind::Courseware || kind == Kind::Loading) {
        doc->OpenDoc("bench", false, nullptr);
    } else {
        // The board is opened before drawings are added, because they go to whichever page is
        // current.
        doc->OpenBoard(nullptr);
        if (kind == Kind::Strokes) AddStrokes(doc->CurrentPage(), w, h);
        if (kind == Kind::Mixed) AddMixed(doc->CurrentPage(), w, h);
    }
    for (auto _ : state) doc->Render();
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(bytes);
    // The callback holds a reference to bytes, which is declared after doc and so would be
    // destroyed before it. Resetting here ends the document while bytes and worker still exist.
    doc.reset();
    CBoardPage::ResetBoardSizeForTest();
}

void Sizes(benchmark::internal::Benchmark* b) {
    // Five kinds at two sizes make ten cases. The values follow the order in which BM_Render reads
    // range(0), range(1) and range(2).
    for (int kind = 0; kind <= 4; ++kind) {
        b->Args({kind, 720, 576});
        b->Args({kind, 1920, 1080});
    }
    b->ArgNames({"kind(0doc,1board,2loading,3strokes,4mixed)", "w", "h"});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Render)->Apply(Sizes);

}  // namespace
