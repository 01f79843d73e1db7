// Writing and reading the whiteboard's save file for 30 pages of 100 shapes each. Every finished stroke serialises the
// drawings on the UI thread (what a presenter feels after each stroke, BM_SaveWrite); the document's writer worker
// then puts them on disk (BM_SaveToDisk: the serialising and the write together).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "ByteReader.h"
#include "ByteWriter.h"
#include "CBoardPage.h"
#include "CCircle.h"
#include "CDoc.h"
#include "CLine.h"
#include "CText.h"
#include "FramesThread.h"
#include "base/FileIo.h"

using namespace VKLiveWbss;
namespace fs = std::filesystem;

namespace {

constexpr int kPages = 30;
constexpr int kShapes = 100;

// Each benchmark builds its own fixture before its timed loop, so making the document and its
// 3,000 shapes is not measured.
struct Fixture {
    Fixture() {
        dir = fs::temp_directory_path() / ("wbss_save_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir / "root" / "bench");
        auto* record = new WbssDocData;
        record->id = "bench";
        record->loadState = 3;
        // none.png is never created here, so the pages have paths but no pictures behind them.
        for (int i = 0; i < kPages; ++i) record->pagePaths.push_back((dir / "none.png").string());
        doc = std::make_unique<CDoc>(nullptr, worker);
        doc->Init((dir / "root").string(), {record});
        doc->OpenDoc("bench", true, nullptr);
        for (int p = 0; p < kPages; ++p) {
            CPage* page = doc->PageAt(p);
            for (int s = 0; s < kShapes; ++s) {
                // Of every ten shapes, eight are lines, one is a text and one a circle. A page
                // thus has 80 lines of 40 points, 10 texts and 10 circles.
                if (s % 10 == 9) {
                    auto c = std::make_unique<CCircle>();
                    c->SetStart(s, p);
                    c->SetEnd(s + 50, p + 40);
                    page->AddShape(std::move(c));
                } else if (s % 10 == 8) {
                    page->AddText(std::make_unique<CText>(L"批注文字 note", 10.0f * s, 5.0f * p));
                } else {
                    auto line = std::make_unique<CLine>();
                    for (int k = 0; k < 40; ++k) line->AddPoint(s + k, p + k * 2);
                    page->AddShape(std::move(line));
                }
            }
        }
    }
    // The document goes before its folder is deleted. The error_code overload keeps a failed
    // removal from throwing out of the destructor.
    ~Fixture() {
        doc.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    // Declared before doc, which is built with a reference to it, so the worker is also destroyed
    // after the document.
    FramesThread worker;
    std::unique_ptr<CDoc> doc;
};

void BM_SaveWrite(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) benchmark::DoNotOptimize(f.doc->Save());
    // Flushed once, after the timed loop, so that waiting for the writer is not measured. It must
    // still come before file_size, which throws when the file does not exist.
    f.doc->Writer().Flush();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(fs::file_size(f.doc->SavePath())));
}

void BM_SaveToDisk(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.doc->Save());
        // Flushing inside the loop makes each iteration include the wait for the writer, which is
        // the difference from BM_SaveWrite.
        f.doc->Writer().Flush();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(fs::file_size(f.doc->SavePath())));
}

std::string ReadAll(const std::string& path) {
    std::string bytes;
    base::ReadWholeFile(path, bytes);
    return bytes;
}

void BM_SaveRead(benchmark::State& state) {
    Fixture f;
    // The file has to be on disk before the first ReadAll, hence the save and flush ahead of the
    // loop.
    f.doc->Save();
    f.doc->Writer().Flush();
    const std::string bytes = ReadAll(f.doc->SavePath());
    for (auto _ : state) {
        state.PauseTiming();
        // Clearing is kept out of the timing, and makes each timed read start from emptied pages
        // instead of those the previous iteration filled.
        for (int p = 0; p < kPages; ++p) f.doc->PageAt(p)->Clear();
        state.ResumeTiming();
        // The file is read again in every iteration, so the figure covers both loading the bytes
        // and rebuilding the drawings; the earlier copy in bytes only supplies the size for the
        // throughput.
        ByteReader in(ReadAll(f.doc->SavePath()));
        benchmark::DoNotOptimize(f.doc->ReadDrawings(in));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

BENCHMARK(BM_SaveWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRead)->Unit(benchmark::kMillisecond);

}  // namespace
