// The drawings' save file: round trips, the exact byte layout, refused and damaged files.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

#include "ByteReader.h"
#include "ByteWriter.h"
#include "CArrow.h"
#include "CCircle.h"
#include "CLaser.h"
#include "CLine.h"
#include "CMarkLine.h"
#include "CRect.h"
#include "CText.h"
#include "WbssDocFixture.h"
#include "WbssLimits.h"
#include "base/FileIo.h"
#include "gdi/Gdiplus.h"
#include "win/DebugOutput.h"

using namespace VKLiveWbss;
using namespace wbss_test;
namespace fs = std::filesystem;

namespace {

// Checks the drawings' save file from both ends: what the document writes, and what it accepts
// back. Bytes gives the layout straight from the pages in memory, while WriteFile plants a file
// that Reopen then loads; other tests feed ReadDrawings directly. Saving hands the bytes to a
// writer with its own thread, so a test that opens the saved file itself flushes the writer first.
// The limits in WbssLimits are shared, so tests that lower one set it to 0 at the end, which
// brings back the default.
class SaveFileTest : public DocFixture {
protected:
    // A kept courseware document "doc" of `pages` small pages, open.
    void OpenDoc(int pages) {
        std::vector<std::string> paths;
        for (int i = 0; i < pages; ++i) paths.push_back(Picture("p" + std::to_string(i) + ".png", 16, 16, 0xFFFFFFFF));
        // SavePath lies in this folder, and the stream in WriteFile would not create it.
        fs::create_directories(Root() + "/doc");
        InitWith({MakeRecord("doc", paths)});
        OpenOk("doc", true);
    }
    std::string SavePath() { return Root() + "/doc/serialize.dat"; }
    std::string Bytes() {
        ByteWriter out;
        doc_->WriteDrawings(out);
        return out.Data();
    }
    // The stream is a temporary, so it is closed, and the bytes handed over, by the end of the
    // statement and before any Reopen.
    void WriteFile(const std::string& bytes) { std::ofstream(SavePath(), std::ios::binary) << bytes; }
    // Reopens the document, reading the save file into fresh pages.
    void Reopen() {
        doc_->Close();
        OpenOk("doc", true);
    }
    // Redo lists count too, so a shape wrongly read into a redo list cannot go unnoticed.
    size_t TotalShapes() {
        size_t n = 0;
        for (int i = 0; i < doc_->PageCount(); ++i) n += doc_->PageAt(i)->ShapeCount() + doc_->PageAt(i)->RedoCount();
        return n;
    }
    static std::string Ints(std::initializer_list<int32_t> values) {
        ByteWriter w;
        for (int32_t v : values) w.Int32(v);
        return w.Data();
    }
    // Every kind of shape on three pages, in shape and redo lists.
    void DrawEverything() {
        auto line = std::make_unique<CLine>();
        line->AddPoint(1, 2);
        line->AddPoint(3, 4);
        line->AddPoint(-5, 6);
        auto mark = std::make_unique<CMarkLine>();
        mark->AddPoint(7, 8);
        mark->AddPoint(9, 10);
        auto circle = std::make_unique<CCircle>();
        circle->SetStart(1, 1);
        circle->SetEnd(20, 30);
        auto rect = std::make_unique<CRect>();
        rect->SetStart(5, 5);
        // The end lies left of the start and below zero, so the round trip must keep both the sign
        // and the order of the corners.
        rect->SetEnd(-40, 50);
        auto arrow = std::make_unique<CArrow>();
        arrow->SetStart(0, 0);
        arrow->SetEnd(100, 0);
        auto text = std::make_unique<CText>(L"课件 ok \U0001F600", 12.5f, -3.25f);
        auto text2 = std::make_unique<CText>(L"abc", 1.0f, 2.0f);
        CPage* p0 = doc_->PageAt(0);
        CPage* p1 = doc_->PageAt(1);
        CPage* p2 = doc_->PageAt(2);
        p0->AddShape(std::move(line));
        p0->AddShape(std::move(mark));
        p0->AddShape(std::move(circle));
        p0->Undo();  // the circle goes to the redo list
        p1->AddShape(std::move(rect));
        p1->AddText(std::move(text));
        p2->AddShape(std::move(arrow));
        p2->AddShape(std::move(text2));
        // Two undos leave page 2 with no shapes and two redo entries. Over the pages that makes 2
        // + 1, 2 + 0 and 0 + 2, seven shapes in all.
        p2->Undo();
        p2->Undo();
    }
};

TEST_F(SaveFileTest, EveryShapeTypeRoundTripsIntoEqualPages) {
    OpenDoc(3);
    DrawEverything();
    ASSERT_TRUE(doc_->Save());
    const std::string written = Bytes();
    Reopen();
    EXPECT_EQ(TotalShapes(), 7u);
    // Equal bytes cover the order of shapes, their coordinates and which list each one is in,
    // which the count alone would not.
    EXPECT_EQ(Bytes(), written);
    std::lock_guard<std::mutex> lock(doc_->PageAt(1)->Mutex());
    auto* text = dynamic_cast<CText*>(doc_->PageAt(1)->Shapes()[1].get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text(), L"课件 ok \U0001F600");
    EXPECT_FLOAT_EQ(text->Y(), -3.25f);
}

TEST_F(SaveFileTest, ExampleFileComesOutByteForByte) {
    OpenDoc(2);
    auto line = std::make_unique<CLine>();
    line->AddPoint(10, 20);
    line->AddPoint(30, 40);
    doc_->PageAt(0)->AddShape(std::move(line));
    // After the magic come two pages. Page 0 has one shape of type 1 with two points, each stored
    // as its index, x and y (0, 10, 20 and 1, 30, 40), then a redo count of 0. Page 1 has zero
    // shapes and zero redo entries. Fifteen integers of 4 bytes plus the magic make 64.
    const std::string expected = "WBSS" + Ints({2, 0, 1, 1, 2, 0, 10, 20, 1, 30, 40, 0, 1, 0, 0});
    ASSERT_EQ(expected.size(), 64u);
    EXPECT_EQ(Bytes(), expected);
    ASSERT_TRUE(doc_->Save());
    // Save returns before the disk has the bytes; Flush waits until they are written.
    doc_->Writer().Flush();
    std::ifstream in(SavePath(), std::ios::binary);
    std::string onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(onDisk, expected);
}

TEST_F(SaveFileTest, TextLengthIsTwiceTheUtf16Units) {
    CText text(L"a中\U0001F600", 0, 0);
    ByteWriter out;
    text.Write(out);
    int32_t length = 0;
    ByteReader in(out.Data());
    in.Int32(length);
    EXPECT_EQ(length, 8);                                                  // a, 中 and a surrogate pair
    EXPECT_EQ(CText::FromUtf16Le(std::string("\x3D\xD8", 2)), L"\uFFFD");  // unpaired high surrogate
    // The low surrogate has no partner and becomes U+FFFD, while the A after it survives. The
    // explicit length is needed because the string starts with a zero byte.
    EXPECT_EQ(CText::FromUtf16Le(std::string("\x00\xDC\x41\x00", 4)), L"\uFFFDA");
}

TEST_F(SaveFileTest, WrongMagicOrPageCountIsNotReadAtAll) {
    OpenDoc(2);
    // One page's shape list: one shape, type 1, two points. Each case below is complete apart from
    // its one wrong value, so nothing else can cause the refusal.
    const std::string line = Ints({1, 1, 2, 0, 1, 1, 1, 2, 2});
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"magic", "WBSX" + Ints({2, 0}) + line + Ints({0, 1, 0, 0})},
        {"page count", "WBSS" + Ints({3, 0}) + line + Ints({0, 1, 0, 0, 2, 0, 0})},
        {"zero pages", "WBSS" + Ints({0})},
    };
    for (const auto& c : cases) {
        WriteFile(c.bytes);
        Reopen();
        EXPECT_EQ(TotalShapes(), 0u) << c.name;
    }
}

TEST_F(SaveFileTest, SecondPageRecordWithIndexFiveLeavesEveryPageAsItWas) {
    OpenDoc(2);
    const std::string line = Ints({1, 1, 2, 0, 1, 1, 1, 2, 2});
    // The first page record is sound and only the second has an index outside the two pages. Page
    // 0 must still stay empty, so nothing may be applied before the whole file has been read.
    WriteFile("WBSS" + Ints({2, 0}) + line + Ints({0, 5}) + line + Ints({0}));
    Reopen();
    EXPECT_EQ(doc_->PageAt(0)->ShapeCount(), 0u);
    EXPECT_EQ(doc_->PageAt(1)->ShapeCount(), 0u);
    // A file that reads in full still loads.
    WriteFile("WBSS" + Ints({2, 0}) + line + Ints({0, 1}) + line + Ints({0}));
    Reopen();
    EXPECT_EQ(doc_->PageAt(0)->ShapeCount(), 1u);
    EXPECT_EQ(doc_->PageAt(1)->ShapeCount(), 1u);
}

TEST_F(SaveFileTest, FileCutAtAnyLengthIsRefusedWholeAndOnlyTheFullOneReads) {
    OpenDoc(3);
    DrawEverything();
    const std::string full = Bytes();
    // The upper bound is included on purpose: the last round passes the full file and is the one
    // that must succeed.
    for (size_t len = 0; len <= full.size(); ++len) {
        // The document holds a drawing of its own; a refused file must leave it as it was.
        for (int i = 0; i < 3; ++i) doc_->PageAt(i)->Clear();
        // A laser counts as a shape but is never written, so it marks the page's earlier content
        // without changing what Bytes returns.
        doc_->PageAt(2)->AddShape(std::make_unique<CLaser>(1, 1));
        ByteReader in(full.substr(0, len));
        const bool ok = doc_->ReadDrawings(in);
        const size_t n = TotalShapes();
        if (len < full.size()) {
            ASSERT_FALSE(ok) << len;
            ASSERT_EQ(n, 1u) << len;
        } else {
            EXPECT_TRUE(ok);
            // The seven shapes of the file join the laser, since a successful read adds to the
            // pages and does not clear them.
            EXPECT_EQ(n, 8u);
        }
    }
    // The last round left the file's shapes on the pages. Without clearing, this read would double
    // them and the bytes would differ.
    for (int i = 0; i < 3; ++i) doc_->PageAt(i)->Clear();
    ByteReader in(full);
    ASSERT_TRUE(doc_->ReadDrawings(in));
    EXPECT_EQ(Bytes(), full);
}

TEST_F(SaveFileTest, HugeCountsAreRefusedWithoutAllocating) {
    OpenDoc(1);
    // After each count come records that would read well: only the count's own check can stop the read there, and
    // the bytes left show where it stopped.
    const std::string line = Ints({1, 2, 0, 1, 1, 1, 2, 2});  // a valid two-point stroke record
    struct Case {
        const char* name;
        std::string bytes;
        // The bytes that follow the bad count. For the shape counts that is an eight-integer
        // stroke and a redo count, 9 * 4 = 36; for the point counts three integers, 12; for the
        // text lengths two coordinates, 8.
        size_t leftWhenRefused;
    } cases[] = {
        {"shape count", "WBSS" + Ints({1, 0, 0x7FFFFFFF}) + line + Ints({0}), 36},
        {"negative shape count", "WBSS" + Ints({1, 0, -1}) + line + Ints({0}), 36},
        {"point count", "WBSS" + Ints({1, 0, 1, 1, 0x7FFFFFFF, 0, 1, 1}), 12},
        {"negative point count", "WBSS" + Ints({1, 0, 1, 1, -5, 0, 1, 1}), 12},
        {"text length", "WBSS" + Ints({1, 0, 1, 6, 0x7FFFFFFF, 0, 0}), 8},
        {"negative text length", "WBSS" + Ints({1, 0, 1, 6, -2, 0, 0}), 8},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < doc_->PageCount(); ++i) doc_->PageAt(i)->Clear();
        ByteReader in(c.bytes);
        EXPECT_FALSE(doc_->ReadDrawings(in)) << c.name;
        // A reader that went on and failed later, on running out of bytes, would leave fewer than
        // this.
        EXPECT_EQ(in.Left(), c.leftWhenRefused) << c.name;
        EXPECT_EQ(TotalShapes(), 0u) << c.name;
    }
}

TEST_F(SaveFileTest, AStrokeBeyondThePointBoundIsRefusedAndThePenStopsThere) {
    OpenDoc(1);
    WbssLimits::SetMaxStrokePoints(3);
    // Builds a stroke record of type 1 whose points are (i, i, i): index, x and y.
    auto line = [](int32_t points) {
        ByteWriter w;
        w.Int32(1);
        w.Int32(points);
        for (int32_t i = 0; i < points; ++i) {
            w.Int32(i);
            w.Int32(i);
            w.Int32(i);
        }
        return w.Data();
    };
    ByteReader three("WBSS" + Ints({1, 0, 1}) + line(3) + Ints({0}));
    EXPECT_TRUE(doc_->ReadDrawings(three));
    EXPECT_EQ(TotalShapes(), 1u);
    doc_->PageAt(0)->Clear();
    ByteReader four("WBSS" + Ints({1, 0, 1}) + line(4) + Ints({0}));
    EXPECT_FALSE(doc_->ReadDrawings(four));
    EXPECT_EQ(TotalShapes(), 0u);
    // The pen takes no point beyond the bound.
    doc_->SetTool(1);
    doc_->OnMouse(win::WM_LBUTTONDOWN, 0, win::MAKELPARAM(10, 10), 0);
    // The press, ten moves and the release offer twelve positions, yet the stroke ends with the
    // three the bound allows, and it is still kept as a shape.
    for (int i = 0; i < 10; ++i) doc_->OnMouse(win::WM_MOUSEMOVE, 0, win::MAKELPARAM(20 + i, 20), 0);
    doc_->OnMouse(win::WM_LBUTTONUP, 0, win::MAKELPARAM(40, 40), 0);
    ASSERT_EQ(doc_->PageAt(0)->ShapeCount(), 1u);
    {
        // The page's mutex is held while its shape list is read directly, and for as long as the
        // pointer into it is used.
        std::lock_guard<std::mutex> lock(doc_->PageAt(0)->Mutex());
        auto* stroke = dynamic_cast<CLine*>(doc_->PageAt(0)->Shapes()[0].get());
        ASSERT_NE(stroke, nullptr);
        EXPECT_EQ(stroke->Points().size(), 3u);
    }
    // Zero brings back the default of 20,000, so later tests are not left with a bound of 3.
    WbssLimits::SetMaxStrokePoints(0);
    EXPECT_EQ(WbssLimits::MaxStrokePoints(), 20'000);
}

TEST_F(SaveFileTest, ExtremeCoordinatesLoadAndDrawWithinTheDrawingRange) {
    OpenDoc(1);
    const int32_t lo = INT32_MIN, hi = INT32_MAX;
    ByteWriter w;
    w.Bytes("WBSS", 4);
    // One page, index 0, eight shapes: the stroke, three shapes across the whole range, a small
    // circle, a rectangle, an arrow and a text.
    for (int32_t v : {1, 0, 8}) w.Int32(v);
    for (int32_t v : {1, 3, 0, lo, lo, 1, hi, hi, 2, lo, hi}) w.Int32(v);  // a stroke across the whole range
    for (int32_t type : {4, 5, 7}) {                                       // circle, rectangle, arrow
        for (int32_t v : {type, lo, lo, hi, hi}) w.Int32(v);
    }
    for (int32_t v : {4, hi, hi, hi - 2, hi}) w.Int32(v);  // a small circle at the far corner
    // The width here is 0 - INT32_MIN = 2147483648, one more than an int can hold, so it has to be
    // worked out in a wider type.
    for (int32_t v : {5, 0, 0, lo, 5}) w.Int32(v);
    for (int32_t v : {7, 0, 0, hi, lo}) w.Int32(v);
    w.Int32(6);  // a text at not-a-number and infinity
    // The length is in bytes: one UTF-16 unit takes 2.
    w.Int32(2);
    w.Bytes("A\0", 2);
    w.Float32(std::numeric_limits<float>::quiet_NaN());
    w.Float32(std::numeric_limits<float>::infinity());
    w.Int32(0);
    ByteReader in(w.Data());
    // The reader accepts all these values, even the non-finite text position; keeping them in
    // range is left to the drawing code.
    ASSERT_TRUE(doc_->ReadDrawings(in));
    ASSERT_EQ(doc_->PageAt(0)->ShapeCount(), 8u);
    frames_.Clear();
    doc_->Render();  // every shape drawn: the sanitizer build reports any overflow here
    ASSERT_EQ(frames_.Count(), 1u);

    constexpr int64_t limit = CShape::kDrawLimit;
    CCircle far;
    far.SetStart(hi, hi);
    far.SetEnd(hi - 2, hi);
    int x = 0, y = 0, d = 0;
    far.Box(x, y, d);
    EXPECT_EQ(x, limit);
    EXPECT_EQ(y, limit);
    // The corner is clamped to the limit but the diameter comes from the original coordinates.
    // Clamping both ends first would put them on the same point and give 0.
    EXPECT_EQ(d, 2);
    CCircle whole;
    whole.SetStart(lo, lo);
    whole.SetEnd(hi, hi);
    whole.Box(x, y, d);
    // The circle spans the range from -limit to limit, so its size is twice the limit.
    EXPECT_EQ(d, 2 * limit);
    EXPECT_EQ(x, -limit);
    CRect wide;
    wide.SetStart(0, 0);
    wide.SetEnd(lo, 5);
    EXPECT_TRUE(wide.IsValid());
    CArrow arrow;
    arrow.SetStart(lo, lo);
    arrow.SetEnd(hi, hi);
    Gdiplus::Point head[3], shaft[3];
    arrow.Triangles(head, shaft);
    for (const auto* points : {head, shaft}) {
        for (int i = 0; i < 3; ++i) {
            // Widened before std::abs because the absolute value of INT32_MIN does not fit in an
            // int.
            EXPECT_LE(std::abs(static_cast<int64_t>(points[i].X)), limit);
            EXPECT_LE(std::abs(static_cast<int64_t>(points[i].Y)), limit);
        }
    }
}

TEST_F(SaveFileTest, AFileLargerThanTheBoundIsNotRead) {
    OpenDoc(1);
    const std::string good = "WBSS" + Ints({1, 0, 1, 5, 1, 1, 9, 9, 0});
    WriteFile(good);
    // The file is 4 + 9 * 4 = 40 bytes. A bound of 39 refuses it and a bound of 40 reads it, so
    // the bound itself is allowed.
    WbssLimits::SetMaxDrawingsBytes(static_cast<int64_t>(good.size()) - 1);
    Reopen();
    EXPECT_EQ(TotalShapes(), 0u);
    WbssLimits::SetMaxDrawingsBytes(static_cast<int64_t>(good.size()));
    Reopen();
    EXPECT_EQ(TotalShapes(), 1u);
    WbssLimits::SetMaxDrawingsBytes(0);
    EXPECT_EQ(WbssLimits::MaxDrawingsBytes(), uint64_t{64} << 20);
}

TEST_F(SaveFileTest, LasersAreNeverWrittenAndATypeThreeRecordIsDropped) {
    OpenDoc(1);
    doc_->PageAt(0)->AddShape(std::make_unique<CLaser>(5, 5));
    auto rect = std::make_unique<CRect>();
    rect->SetStart(1, 1);
    rect->SetEnd(9, 9);
    doc_->PageAt(0)->AddShape(std::move(rect));
    // The stored shape count is 1 although the page holds two shapes: the laser must be left out
    // of the count as well as the records, or the reader would look for a second shape.
    EXPECT_EQ(Bytes(), "WBSS" + Ints({1, 0, 1, 5, 1, 1, 9, 9, 0}));
    // A file written by an older build with a laser in the list still reads in full.
    WriteFile("WBSS" + Ints({1, 0, 2, 3, 5, 1, 1, 9, 9, 1, 4, 0, 0, 3, 3}));
    // In that file the count of 2 covers a bare type 3, which has no coordinates, and a rectangle
    // (5, 1, 1, 9, 9). The redo list holds one circle. Dropping the laser must still leave the
    // reader at the start of the rectangle.
    Reopen();
    EXPECT_EQ(doc_->PageAt(0)->ShapeCount(), 1u);
    EXPECT_EQ(doc_->PageAt(0)->RedoCount(), 1u);
}

TEST_F(SaveFileTest, DrawingsComeBackInALaterRun) {
    OpenDoc(2);
    doc_->SetTool(4);
    doc_->OnMouse(win::WM_LBUTTONDOWN, 0, win::MAKELPARAM(100, 100), 0);
    doc_->OnMouse(win::WM_LBUTTONUP, 0, win::MAKELPARAM(300, 400), 0);
    const std::string written = Bytes();
    // The test never calls Save, so the drawing has to reach the disk through the mouse release or
    // the destruction of the document.
    doc_.reset();  // the process ends
    // The new document takes ownership of the service through the unique_ptr below; service_
    // remains a plain pointer for the tests to reach it.
    service_ = new FakeFileService;
    doc_ = std::make_unique<CDoc>(std::unique_ptr<IDocFileService>(service_), worker_);
    // Two pages again, because a file whose page count differs from the document's is not read.
    std::vector<std::string> paths = {tmp_.File("p0.png"), tmp_.File("p1.png")};
    InitWith({MakeRecord("doc", paths)});
    OpenOk("doc", true);
    EXPECT_EQ(doc_->PageAt(0)->ShapeCount(), 1u);
    EXPECT_EQ(Bytes(), written);
}

TEST_F(SaveFileTest, SaveThatCannotWriteIsReportedAndKeepsTheDrawings) {
    OpenDoc(1);
    fs::remove_all(Root() + "/doc");
    // A plain file now has the folder's name, so nothing can be created beneath it whatever rights
    // the test runs with.
    std::ofstream(Root() + "/doc") << "a file where the folder should be";
    auto rect = std::make_unique<CRect>();
    rect->SetStart(1, 1);
    rect->SetEnd(9, 9);
    doc_->PageAt(0)->AddShape(std::move(rect));
    // Capturing starts before the save, since the message comes out while the writer works.
    win::DebugOutputCapture output;
    EXPECT_TRUE(doc_->Save());  // handed to the writer; the disk answers there
    doc_->Writer().Flush();
    bool reported = false;
    for (const std::wstring& line : output.Strings())
        reported = reported || line.find(L"the drawings could not be saved") != std::wstring::npos;
    EXPECT_TRUE(reported);
    EXPECT_TRUE(doc_->IsOpen());
    EXPECT_EQ(doc_->PageAt(0)->ShapeCount(), 1u);
}

// A write function that holds every write at a gate and notes the states it was given.
class GatedWrites {
public:
    bool Write(const std::string& path, const std::string& bytes) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Noted before the wait, so WaitForWrites sees a write that is still held at the gate.
        written_.push_back(bytes);
        threads_.push_back(std::this_thread::get_id());
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        return base::WriteFileAtomically(path, bytes).Ok();
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool WaitForWrites(size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The time limit turns a write that never comes into a failed assertion instead of a hang.
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return written_.size() >= n; });
    }
    std::vector<std::string> Written() {
        std::lock_guard<std::mutex> lock(mutex_);
        return written_;
    }
    std::vector<std::thread::id> Threads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    std::vector<std::string> written_;
    std::vector<std::thread::id> threads_;
};

TEST_F(SaveFileTest, StrokesAreWrittenOffTheCallersThreadWithoutTheDocumentLockAndCoalesced) {
    OpenDoc(1);
    GatedWrites gate;
    doc_->Writer().SetWriteFunction(
        [&gate](const std::string& path, const std::string& bytes) { return gate.Write(path, bytes); });
    doc_->SetTool(5);
    // Each press and release makes one shape and one save. The offset n makes every state differ,
    // so the bytes show which state was written.
    auto stroke = [&](int n) {
        doc_->OnMouse(win::WM_LBUTTONDOWN, 0, win::MAKELPARAM(10 + n, 10), 0);
        doc_->OnMouse(win::WM_LBUTTONUP, 0, win::MAKELPARAM(50 + n, 50), 0);
    };
    stroke(0);  // its write now waits at the gate, on the writer's thread
    // The first write must have begun before more strokes follow. If it were still waiting, the
    // newer states could replace it and only one write would be seen.
    ASSERT_TRUE(gate.WaitForWrites(1));
    // The document stays usable while the disk is busy: more strokes, a render, a page count from another thread.
    for (int n = 1; n <= 4; ++n) stroke(n);
    doc_->Render();
    // The writer is stuck in its write function here, so these calls would hang if it held the
    // document's lock meanwhile.
    EXPECT_EQ(std::async(std::launch::async, [&] { return doc_->PageCount(); }).get(), 1);
    // Taken after the fifth stroke and before the gate opens; the second write must carry exactly
    // this state.
    const std::string last = Bytes();
    gate.Open();
    doc_->Writer().Flush();
    const std::vector<std::string> written = gate.Written();
    // The first stroke's state, then only the newest of the four that came while it was written.
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written.back(), last);
    for (const std::thread::id& id : gate.Threads()) EXPECT_NE(id, std::this_thread::get_id());
    std::ifstream in(SavePath(), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), last);
    EXPECT_EQ(doc_->PageAt(0)->ShapeCount(), 5u);
}

}  // namespace
