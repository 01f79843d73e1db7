// The whiteboard document against a scripted file service: opening, paging, closing, callbacks and frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "WbssDocFixture.h"
#include "WbssUtil.h"

using namespace VKLiveWbss;
using namespace wbss_test;
namespace fs = std::filesystem;

namespace {

using DocTest = DocFixture;

// Every answer arrives before the call returns. The board has a text of its own, and the list
// callback must still run, with an empty list; the starting values -1 and 99 could not pass for
// its answer.
TEST_F(DocTest, OperationsBeforeInitAnswerTheNotInitialisedTexts) {
    Result a, b, c;
    doc_->OpenDoc("x", false, Capture(a));
    doc_->OpenDocById("x", false, Capture(b));
    doc_->OpenBoard(Capture(c));
    EXPECT_EQ(a.code, 1);
    EXPECT_EQ(a.message, "课件未初始化完成");
    EXPECT_EQ(b.code, 1);
    EXPECT_EQ(b.message, "课件未初始化完成");
    EXPECT_EQ(c.code, 1);
    EXPECT_EQ(c.message, "白板未初始化完成");
    int code = -1;
    std::string msg;
    size_t count = 99;
    doc_->GetDocList([&](int cd, std::string m, std::vector<WbssDocData*> list) {
        code = cd;
        msg = m;
        count = list.size();
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(msg, "课件未初始化完成");
    EXPECT_EQ(count, 0u);
    // With nothing open, the queries still give usable values: scale 1, index -1, and a mouse
    // event that is not taken.
    EXPECT_FLOAT_EQ(doc_->Scale(), 1.0f);
    EXPECT_FALSE(doc_->OnMouse(win::WM_LBUTTONDOWN, 0, 0, 0));
    EXPECT_EQ(doc_->CurrentIndex(), -1);
}

// The last two arguments of MakeRecord are the load state and the service's status. Records with
// load state 3 are judged at once: status 30 means failed, and no pages means empty. Load state 0
// needs the detail request first, and its reply decides.
TEST_F(DocTest, OpenErrorsTable) {
    InitWith({MakeRecord("failed", {"a.png"}, 3, 30), MakeRecord("empty", {}, 3, 20),
              MakeRecord("remote", {"r.png"}, 0, 20), MakeRecord("nopages", {}, 0, 20)});
    struct Case {
        std::string id;
        std::function<void()> detail;  // completes the detail request, when one is made
        int code;
        std::string message;
    } cases[] = {
        {"unknown", nullptr, 1, "找不到课件"},
        {"failed", nullptr, 1, "此课件转码失败，请删除后重新上传！"},
        {"empty", nullptr, 1, "打开失败，课件页数为空！"},
        {"remote", [&] { service_->pendingDetail(7, "network down", 0, {}); }, 7, "network down"},
        {"remote", [&] { service_->pendingDetail(0, "", 30, {}); }, 1, "此课件转码失败，请删除后重新上传！"},
        {"remote", [&] { service_->pendingDetail(0, "", 10, {}); }, 1, "此课件正在转码中，请稍后再试!"},
        {"nopages", [&] { service_->pendingDetail(0, "", 20, {}); }, 1, "课件页数为0，请重新上传课件！"},
    };
    for (const auto& c : cases) {
        Result r;
        doc_->OpenDoc(c.id, false, Capture(r));
        // The scripted service holds the detail callback until the row completes it. "remote"
        // appears three times, so a failed open must leave the record able to ask again.
        if (c.detail) {
            ASSERT_TRUE(service_->pendingDetail) << c.id;
            c.detail();
            // Cleared so that the next row's assertion sees a request of its own and not this
            // leftover.
            service_->pendingDetail = nullptr;
        }
        EXPECT_EQ(r.calls, 1) << c.id;
        EXPECT_EQ(r.code, c.code) << c.id;
        EXPECT_EQ(r.message, c.message) << c.id;
        EXPECT_FALSE(doc_->IsOpen());
    }
}

TEST_F(DocTest, OpeningTheOpenDocumentAnswersAlreadyOpenWithoutReloading) {
    InitWith({DocOnDisk("d1", 2)});
    OpenOk("d1");
    EXPECT_EQ(doc_->CurrentDocId(), "d1");
    // The frame count and the page pointer are taken before the repeated opens. If both stay
    // equal, nothing was rendered or rebuilt, although the answer is code 0.
    const size_t frames = frames_.Count();
    CPage* page = doc_->CurrentPage();
    Result r, r2;
    doc_->OpenDoc("d1", true, Capture(r));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.message, "课件已打开！");
    doc_->OpenDocById("d1", true, Capture(r2));
    EXPECT_EQ(r2.message, "课件已打开！");
    EXPECT_EQ(frames_.Count(), frames);
    EXPECT_EQ(doc_->CurrentPage(), page);
}

TEST_F(DocTest, OpenDocByIdOfAnUnknownIdKeepsOneRecordAndAsksForTheDetailUnlessOnDisk) {
    InitWith({});
    const std::string pic = Picture("cached.png", 64, 48, 0xFF112233);
    // With 3 the pages count as complete on disk, so the document opens without a detail request.
    // The "remote" entry further down has 1 and has to ask first.
    service_->cache["cached"] = {{pic}, 3};
    Result r;
    doc_->OpenDocById("cached", false, Capture(r));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(service_->loadCacheCalls.load(), 1);
    EXPECT_EQ(service_->detailCalls.load(), 0);
    ASSERT_EQ(doc_->RecordsById().size(), 1u);
    WbssDocData* record = doc_->RecordsById()[0];
    doc_->Close();
    // Closing keeps the record made for the unknown id, and the second open must find that same
    // object instead of adding a duplicate.
    doc_->OpenDocById("cached", false, Capture(r));
    EXPECT_EQ(doc_->RecordsById().size(), 1u);
    EXPECT_EQ(doc_->RecordsById()[0], record);

    // Pages not on disk: the detail comes first, then the pages open and download.
    service_->cache["remote"] = {{tmp_.File("later.png")}, 1};
    Result r2;
    doc_->OpenDocById("remote", false, Capture(r2));
    EXPECT_EQ(r2.calls, 0);
    EXPECT_FALSE(doc_->IsOpen());
    ASSERT_TRUE(service_->pendingDetail);
    service_->pendingDetail(0, "", 20, {"http://x/later.png"});
    EXPECT_EQ(r2.code, 0);
    EXPECT_TRUE(doc_->IsOpen());
    EXPECT_EQ(service_->downloadCalls.load(), 1);
    EXPECT_EQ(doc_->RecordsById().size(), 2u);
    // The picture arrives: the current page loads it and renders.
    EXPECT_FALSE(doc_->CurrentPage()->HasPicture());
    // The picture has to be on disk before the report is sent, because the report is what makes
    // the page load it.
    Picture("later.png", 32, 32, 0xFF00FF00);
    const size_t before = frames_.Count();
    // This is only a progress report, code 2, yet it gives the current page its picture and causes
    // exactly one render.
    service_->pendingReport(2, "", 100, nullptr);
    EXPECT_TRUE(doc_->CurrentPage()->HasPicture());
    EXPECT_EQ(frames_.Count(), before + 1);
    EXPECT_EQ(frames_.Last().width, 32);
}

TEST_F(DocTest, CloseGivesEachCallbackOneNullFrameAndNothingWhenClosed) {
    InitWith({DocOnDisk("d1", 1)});
    FrameRecorder second;
    doc_->AddFrameCallback([&second](int w, int h, void* p) { second(w, h, p); });
    doc_->Close();
    // Closing with nothing open sends no frame at all.
    EXPECT_EQ(frames_.Count(), 0u);
    OpenOk("d1");
    // Only the first recorder is cleared, so it counts the close alone while `second` still
    // includes the page render.
    frames_.Clear();
    doc_->Close();
    ASSERT_EQ(frames_.Count(), 1u);
    EXPECT_EQ(frames_.Last().width, 0);
    EXPECT_EQ(frames_.Last().height, 0);
    EXPECT_TRUE(frames_.Last().null);
    EXPECT_TRUE(second.Last().null);
    EXPECT_EQ(second.Count(), 2u);  // one page render, one close
    EXPECT_EQ(doc_->CurrentDocId(), "");
    EXPECT_EQ(doc_->PageCount(), 0);
    // Starting at 1 makes untouched outputs visible: they would add up to 4, not 0.
    int l = 1, t = 1, rr = 1, b = 1;
    doc_->DisplayRect(l, t, rr, b);
    EXPECT_EQ(l + t + rr + b, 0);
}

// `n` follows the expected number of frames. Next and Prev render even when they are stopped at an
// end, whereas Goto with -1 or 3 on three pages changes nothing and renders nothing.
TEST_F(DocTest, NextAndPrevClampAndStillRenderGotoIgnoresOutOfRange) {
    InitWith({DocOnDisk("d1", 3)});
    OpenOk("d1");
    EXPECT_EQ(doc_->PageCount(), 3);
    EXPECT_EQ(doc_->CurrentIndex(), 0);
    size_t n = frames_.Count();
    doc_->Prev();
    EXPECT_EQ(doc_->CurrentIndex(), 0);
    EXPECT_EQ(frames_.Count(), ++n);
    doc_->Next();
    doc_->Next();
    EXPECT_EQ(doc_->CurrentIndex(), 2);
    n += 2;
    doc_->Next();
    EXPECT_EQ(doc_->CurrentIndex(), 2);
    EXPECT_EQ(frames_.Count(), ++n);
    doc_->Goto(-1);
    doc_->Goto(3);
    EXPECT_EQ(doc_->CurrentIndex(), 2);
    EXPECT_EQ(frames_.Count(), n);
    doc_->Goto(1);
    EXPECT_EQ(doc_->CurrentIndex(), 1);
    // Paging through courseware leaves the page stored for the board alone.
    EXPECT_EQ(doc_->BoardRecord()->curPage, 0);
    // Only the current page holds its picture and canvas.
    EXPECT_FALSE(doc_->PageAt(2)->HasCanvas());
    EXPECT_TRUE(doc_->PageAt(1)->HasCanvas());
}

// SetTool has no effect without an open document, and each open starts at 0. The tool therefore
// has to be chosen after OpenDoc or OpenBoard, and again after a switch between them.
TEST_F(DocTest, ToolChosenBeforeTheOpenIsZeroAfterIt) {
    InitWith({DocOnDisk("d1", 1)});
    doc_->SetTool(3);
    EXPECT_EQ(doc_->GetTool(), 0);
    OpenOk("d1");
    EXPECT_EQ(doc_->GetTool(), 0);
    doc_->SetTool(3);
    EXPECT_EQ(doc_->GetTool(), 3);
    Result r;
    doc_->OpenBoard(Capture(r));
    EXPECT_EQ(doc_->GetTool(), 0);
}

TEST_F(DocTest, KeepDrawingsFalseWritesNoFileAlsoAfterAKeepingDocument) {
    InitWith({DocOnDisk("keep", 1), DocOnDisk("nokeep", 1)});
    OpenOk("keep", true);
    EXPECT_EQ(doc_->SavePath(), Root() + "/keep/serialize.dat");
    EXPECT_TRUE(doc_->Save());
    // Save hands the data to the writer, so the file is looked for only after Flush.
    doc_->Writer().Flush();
    EXPECT_TRUE(fs::exists(Root() + "/keep/serialize.dat"));
    OpenOk("nokeep", false);
    // The path of the earlier document must be gone; otherwise a save here would write this
    // document's drawings into the "keep" folder.
    EXPECT_EQ(doc_->SavePath(), "");
    EXPECT_FALSE(doc_->Save());
    EXPECT_FALSE(fs::exists(Root() + "/nokeep/serialize.dat"));
}

// Such ids still open and show their page, even with keeping asked for. They only get no save
// path, so Save answers false and no "escape" folder appears.
TEST_F(DocTest, IdThatWouldLeaveTheCacheKeepsNoDrawings) {
    std::vector<std::string> paths = {Picture("x.png", 10, 10, 0xFF000000)};
    InitWith({MakeRecord("../escape", paths), MakeRecord("..", paths)});
    for (const char* id : {"../escape", ".."}) {
        OpenOk(id, true);
        EXPECT_EQ(doc_->SavePath(), "") << id;
        EXPECT_FALSE(doc_->Save());
    }
    EXPECT_FALSE(fs::exists(tmp_.File("escape")));
}

struct Painter {
    void OnFrame(int, int, void*) { ++frames; }
    int frames = 0;
};

// Plain functions carry no state of their own, so they count in globals, which the test resets
// before use.
int g_firstFrames = 0;
int g_secondFrames = 0;
void FirstConsumer(int, int, void*) { ++g_firstFrames; }
void SecondConsumer(int, int, void*) { ++g_secondFrames; }

TEST_F(DocTest, ConsumersOfOneCallableTypeAreEachRegisteredAndRemovedByTarget) {
    using namespace std::placeholders;
    // std::bind results cannot be compared with ==, so telling two consumers apart has to rest on
    // what they call and on which object.
    Painter a, b;
    // Two binds of one member function to two objects are two consumers; a second bind to the same object is not.
    doc_->AddFrameCallback(std::bind(&Painter::OnFrame, &a, _1, _2, _3));
    doc_->AddFrameCallback(std::bind(&Painter::OnFrame, &b, _1, _2, _3));
    doc_->AddFrameCallback(std::bind(&Painter::OnFrame, &a, _1, _2, _3));
    EXPECT_EQ(doc_->FrameCallbackCount(), 3u);  // the recorder's and the two binds
    // Two plain functions of one type are two consumers too.
    g_firstFrames = g_secondFrames = 0;
    doc_->AddFrameCallback(&FirstConsumer);
    doc_->AddFrameCallback(&SecondConsumer);
    // The explicit wrapper names a function that is already registered, so the count grows by two,
    // from 3 to 5.
    doc_->AddFrameCallback(WbssFrameCallback::Function(&FirstConsumer));
    EXPECT_EQ(doc_->FrameCallbackCount(), 5u);
    InitWith({DocOnDisk("d1", 1)});
    OpenOk("d1");
    // `a` was bound twice but gets a single call per frame, as the second registration was
    // dropped.
    EXPECT_EQ(a.frames, 1);
    EXPECT_EQ(b.frames, 1);
    EXPECT_EQ(g_firstFrames, 1);
    EXPECT_EQ(g_secondFrames, 1);
    // Removal takes the named consumer only.
    doc_->RemoveFrameCallback(std::bind(&Painter::OnFrame, &b, _1, _2, _3));
    doc_->RemoveFrameCallback(&FirstConsumer);
    EXPECT_EQ(doc_->FrameCallbackCount(), 3u);
    doc_->Render();
    // One more render reaches only those still registered: `a` and the second function go to 2,
    // while `b` and the first stay at 1.
    EXPECT_EQ(a.frames, 2);
    EXPECT_EQ(b.frames, 1);
    EXPECT_EQ(g_firstFrames, 1);
    EXPECT_EQ(g_secondFrames, 2);
}

// A consumer that keeps the rendered pages: it counts plain calls and holds every page handed over.
struct PageKeeper {
    // Pointers, because a registered callable may be copied: every copy then reports to the same
    // counter and list.
    int* plainCalls;
    std::vector<WbssPage>* kept;
    void operator()(int, int, void*) const { ++*plainCalls; }
    void TakePage(int, int, const WbssPage& page) const { kept->push_back(page); }
};

TEST_F(DocTest, AConsumerThatKeepsPagesGetsEachRendersOwnBufferWhichLaterRendersLeaveAlone) {
    int plainCalls = 0;
    std::vector<WbssPage> kept;
    doc_->AddFrameCallback(PageKeeper{&plainCalls, &kept});
    InitWith({DocOnDisk("d1", 2, 64, 48)});
    OpenOk("d1");
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_NE(kept[0], nullptr);
    const size_t bytes = 64u * 48u * 4u;
    // A copy of the first page, 64 x 48 x 4 = 12288 bytes, taken before anything else renders.
    // Comparing it later shows whether a render wrote into a buffer already handed over.
    const std::vector<uint8_t> first(kept[0].get(), kept[0].get() + bytes);
    doc_->Next();
    RunWorker();
    doc_->Render();
    // Open, Next and Render give at least three pages; the worker may add more, hence no exact
    // count.
    ASSERT_GE(kept.size(), 3u);
    // `kept` holds every page alive, so no address can be reused and different pointers really
    // mean different buffers.
    for (size_t i = 1; i < kept.size(); ++i) EXPECT_NE(kept[i].get(), kept[i - 1].get()) << i;
    EXPECT_TRUE(std::equal(first.begin(), first.end(), kept[0].get()));
    EXPECT_FALSE(std::equal(first.begin(), first.end(), kept.back().get()));  // the second page's colour
    // A callable that offers TakePage gets that call in place of the plain one.
    EXPECT_EQ(plainCalls, 0);
    // The close hands over no page.
    const size_t before = kept.size();
    doc_->Close();
    ASSERT_EQ(kept.size(), before + 1);
    EXPECT_EQ(kept.back(), nullptr);
    // The same callable called with plain pixels gets the plain call.
    std::vector<uint8_t> pixel(4);
    // Raw pixels come without a shared page to hand over, so the wrapper falls back to operator().
    WbssFrameCallback(PageKeeper{&plainCalls, &kept})(1, 1, pixel.data());
    EXPECT_EQ(plainCalls, 1);
}

// A 1024 x 768 page in a 1280 x 720 view is limited by height: 720 / 768 x 1024 = 960 wide,
// centred at (1280 - 960) / 2 = 160, so it ends at 1120. Scale is page pixels per view pixel, 1024
// / 960.
TEST_F(DocTest, LayoutThroughTheDocument) {
    InitWith({DocOnDisk("d1", 1, 1024, 768)});
    doc_->SetViewSize(1280, 720);
    OpenOk("d1");
    int l, t, r, b;
    doc_->DisplayRect(l, t, r, b);
    EXPECT_EQ(l, 160);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(r, 1120);
    EXPECT_EQ(b, 720);
    EXPECT_NEAR(doc_->Scale(), 1024.0 / 960.0, 1e-5);
    // A zero view is stored, the page keeps its layout, and the frame is still the picture's size.
    doc_->SetViewSize(0, 0);
    EXPECT_EQ(doc_->ViewWidth(), 0);
    doc_->DisplayRect(l, t, r, b);
    EXPECT_EQ(r, 1120);
    EXPECT_EQ(frames_.Last().width, 1024);
}

TEST_F(DocTest, CoursewarePageDeliversItsPictureExactly) {
    // The set pixels are opaque, half-transparent and fully transparent, given as ARGB.
    std::vector<PixelSet> px = {{1, 1, 0xFF102030}, {2, 1, 0x80FFFFFF}, {3, 1, 0x00000000}};
    const std::string pic = Picture("p.png", 8, 4, 0xFFC0B0A0, px);
    InitWith({MakeRecord("d1", {pic})});
    OpenOk("d1", false);
    auto f = frames_.Last();
    ASSERT_EQ(f.width, 8);
    ASSERT_EQ(f.height, 4);
    ASSERT_EQ(f.bytes.size(), 8u * 4 * 4);
    EXPECT_EQ(f.Pixel(0, 0), 0xFFC0B0A0u);
    EXPECT_EQ(f.Pixel(1, 1), 0xFF102030u);
    // Row 1, column 1 of a page 8 wide starts at byte 36. The first byte is 0x30, the blue of
    // 0xFF102030.
    EXPECT_EQ(f.bytes[(1 * 8 + 1) * 4 + 0], 0x30);  // B first
    const uint32_t half = f.Pixel(2, 1);
    EXPECT_EQ(half >> 24, 0x80u);
    // White at half alpha must come out near 255. A colour still multiplied by its alpha would
    // read about 128; the tolerance of 2 leaves room for rounding.
    EXPECT_NEAR(static_cast<int>((half >> 16) & 0xFF), 255, 2);
    // Only the alpha is checked, since a fully transparent pixel has no meaningful colour.
    EXPECT_EQ(f.Pixel(3, 1) >> 24, 0u);
    // Rendering again does not darken half-transparent pixels.
    doc_->Render();
    EXPECT_EQ(frames_.Last().Pixel(2, 1) >> 24, 0x80u);
}

TEST_F(DocTest, BoardPageIsTheBackgroundColour) {
    InitWith({});
    Result r;
    doc_->OpenBoard(Capture(r));
    ASSERT_EQ(r.code, 0);
    auto f = frames_.Last();
    EXPECT_EQ(f.width, 720);
    EXPECT_EQ(f.Pixel(0, 0), 0xFFFAFAFAu);
    EXPECT_EQ(f.Pixel(719, 575), 0xFFFAFAFAu);
    // The new page is added without turning to it, so the index stays 0 while the document and the
    // board's record both count 2.
    doc_->AddBoardPage();
    EXPECT_EQ(doc_->PageCount(), 2);
    EXPECT_EQ(doc_->CurrentIndex(), 0);
    EXPECT_EQ(doc_->BoardRecord()->pageCount, 2);
    EXPECT_TRUE(doc_->Save());  // boards keep nothing, and say so with success
}

// The board-sized frame is 720 x 576. The 40 x 20 image starts at (340, 278) with background
// around it. The 1000 x 700 image would start at (-140, -62), so its edges are cut off and it
// covers the whole frame.
TEST_F(DocTest, PageWithoutPictureShowsTheLoadingImageCentred) {
    struct Case {
        int w, h;
    } cases[] = {{40, 20}, {1000, 700}};
    for (const auto& c : cases) {
        const std::string loading = Picture("loading.png", c.w, c.h, 0xFF0000FF);
        InitWith({MakeRecord("missing", {tmp_.File("none.png")})});
        ASSERT_TRUE(doc_->SetLoadingImage(loading));
        OpenOk("missing", false);
        auto f = frames_.Last();
        ASSERT_EQ(f.width, 720);
        const int left = (720 - c.w) / 2, top = (576 - c.h) / 2;
        EXPECT_EQ(f.Pixel(360, 288), 0xFF0000FFu);
        // Negative offsets are raised to 0, the first visible pixel. The background checks below
        // make sense only when the image leaves a margin.
        EXPECT_EQ(f.Pixel(std::max(left, 0), std::max(top, 0)), 0xFF0000FFu);
        if (left > 0) {
            EXPECT_EQ(f.Pixel(left - 1, 288), 0xFFFAFAFAu);
            EXPECT_EQ(f.Pixel(0, 0), 0xFFFAFAFAu);
        }
        // Closed before the next pass writes a new loading image and initialises the document
        // again.
        doc_->Close();
    }
}

TEST_F(DocTest, PageWithoutPictureOrLoadingImageShowsTheLoadingText) {
    InitWith({MakeRecord("missing", {tmp_.File("none.png")})});
    OpenOk("missing", false);
    auto f = frames_.Last();
    ASSERT_EQ(f.width, 720);
    // The text's line starts at ((720 - 160) / 2, 288): about 27 px high, ten characters of 27 px.
    int dark = 0, strayDark = 0;
    for (int y = 0; y < 576; ++y)
        for (int x = 0; x < 720; ++x) {
            const uint32_t p = f.Pixel(x, y);
            const bool isDark = ((p >> 16) & 0xFF) < 128;
            // The band covers x 280 to 559 and y 288 to 327, slightly more than ten 27 px
            // characters need, so that small differences in glyph size still fit.
            const bool band = y >= 288 && y < 288 + 40 && x >= 280 && x < 280 + 10 * 28;
            if (isDark) (band ? dark : strayDark)++;
            if (!band) {
                // Outside the band every pixel must equal the background exactly, so even faint
                // smoothing that spills over fails.
                ASSERT_EQ(p, 0xFFFAFAFAu) << x << "," << y;
            }
        }
    // A minimum number of dark pixels proves that text was drawn without depending on exact glyph
    // shapes.
    EXPECT_GT(dark, 200);
    EXPECT_EQ(strayDark, 0);
}

TEST_F(DocTest, UninitRetiresRecordsAndClosesTheDocument) {
    WbssDocData* record = DocOnDisk("d1", 1);
    InitWith({record});
    OpenOk("d1");
    // An id that is not listed is ignored; the open document stays as it is.
    doc_->RemoveFromList("nope");
    doc_->Uninit();
    EXPECT_FALSE(doc_->IsOpen());
    EXPECT_TRUE(frames_.Last().null);
    EXPECT_EQ(record->id, "d1");  // still allocated: the client may hold it
    Result r;
    doc_->OpenDoc("d1", false, Capture(r));
    // After Uninit the answer is the not-initialised text and not "找不到课件", so the state is checked
    // before the id is looked up.
    EXPECT_EQ(r.message, "课件未初始化完成");
    InitWith({DocOnDisk("d2", 1)});
    doc_->RemoveFromList("d2");
    // After a new Init the removed list holds d2 alone; the d1 record retired by the earlier
    // Uninit is not counted in it.
    ASSERT_EQ(doc_->RemovedRecords().size(), 1u);
    EXPECT_EQ(doc_->RemovedRecords()[0]->id, "d2");
}

}  // namespace
