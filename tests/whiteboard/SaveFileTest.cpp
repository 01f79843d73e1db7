// The drawings' save file: round trips, the exact byte layout, refused and damaged files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

using namespace VKLiveWbss;
using namespace wbss_test;
namespace fs = std::filesystem;

namespace {

class SaveFileTest : public DocFixture {
protected:
    // A kept courseware document "doc" of `pages` small pages, open.
    void OpenDoc(int pages) {
        std::vector<std::string> paths;
        for (int i = 0; i < pages; ++i) paths.push_back(Picture("p" + std::to_string(i) + ".png", 16, 16, 0xFFFFFFFF));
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
    void WriteFile(const std::string& bytes) { std::ofstream(SavePath(), std::ios::binary) << bytes; }
    // Reopens the document, reading the save file into fresh pages.
    void Reopen() {
        doc_->Close();
        OpenOk("doc", true);
    }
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
    const std::string expected = "WBSS" + Ints({2, 0, 1, 1, 2, 0, 10, 20, 1, 30, 40, 0, 1, 0, 0});
    ASSERT_EQ(expected.size(), 64u);
    EXPECT_EQ(Bytes(), expected);
    ASSERT_TRUE(doc_->Save());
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
    EXPECT_EQ(CText::FromUtf16Le(std::string("\x00\xDC\x41\x00", 4)), L"\uFFFDA");
}

TEST_F(SaveFileTest, WrongMagicOrPageCountIsNotReadAtAll) {
    OpenDoc(2);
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

TEST_F(SaveFileTest, SecondPageRecordWithIndexFiveKeepsOnlyTheFirstPage) {
    OpenDoc(2);
    const std::string line = Ints({1, 1, 2, 0, 1, 1, 1, 2, 2});
    WriteFile("WBSS" + Ints({2, 0}) + line + Ints({0, 5}) + line + Ints({0}));
    Reopen();
    EXPECT_EQ(doc_->PageAt(0)->ShapeCount(), 1u);
    EXPECT_EQ(doc_->PageAt(1)->ShapeCount(), 0u);
}

TEST_F(SaveFileTest, FileCutAtEveryLengthKeepsAPrefix) {
    OpenDoc(3);
    DrawEverything();
    const std::string full = Bytes();
    size_t last = 0;
    for (size_t len = 0; len <= full.size(); ++len) {
        for (int i = 0; i < 3; ++i) doc_->PageAt(i)->Clear();
        ByteReader in(full.substr(0, len));
        const bool ok = doc_->ReadDrawings(in);
        const size_t n = TotalShapes();
        ASSERT_GE(n, last) << len;  // a longer file never keeps less
        last = n;
        if (len < full.size()) {
            ASSERT_FALSE(ok && n == 7u && len < full.size() - 1) << len;
        } else {
            EXPECT_TRUE(ok);
        }
    }
    EXPECT_EQ(last, 7u);
    EXPECT_EQ(Bytes(), full);
}

TEST_F(SaveFileTest, HugeCountsAreRefusedWithoutAllocating) {
    OpenDoc(1);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"shape count", "WBSS" + Ints({1, 0, 0x7FFFFFFF, 1, 2})},
        {"point count", "WBSS" + Ints({1, 0, 1, 1, 0x7FFFFFFF, 0, 1, 1})},
        {"negative point count", "WBSS" + Ints({1, 0, 1, 1, -5})},
        {"text length", "WBSS" + Ints({1, 0, 1, 6, 0x7FFFFFFF, 0, 0})},
        {"negative text length", "WBSS" + Ints({1, 0, 1, 6, -2, 0, 0})},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < doc_->PageCount(); ++i) doc_->PageAt(i)->Clear();
        ByteReader in(c.bytes);
        EXPECT_FALSE(doc_->ReadDrawings(in)) << c.name;
        EXPECT_EQ(TotalShapes(), 0u) << c.name;
    }
}

TEST_F(SaveFileTest, LasersAreNeverWrittenAndATypeThreeRecordIsDropped) {
    OpenDoc(1);
    doc_->PageAt(0)->AddShape(std::make_unique<CLaser>(5, 5));
    auto rect = std::make_unique<CRect>();
    rect->SetStart(1, 1);
    rect->SetEnd(9, 9);
    doc_->PageAt(0)->AddShape(std::move(rect));
    EXPECT_EQ(Bytes(), "WBSS" + Ints({1, 0, 1, 5, 1, 1, 9, 9, 0}));
    // A file written by an older build with a laser in the list still reads in full.
    WriteFile("WBSS" + Ints({1, 0, 2, 3, 5, 1, 1, 9, 9, 1, 4, 0, 0, 3, 3}));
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
    doc_.reset();  // the process ends
    service_ = new FakeFileService;
    doc_ = std::make_unique<CDoc>(std::unique_ptr<IDocFileService>(service_), worker_);
    std::vector<std::string> paths = {tmp_.File("p0.png"), tmp_.File("p1.png")};
    InitWith({MakeRecord("doc", paths)});
    OpenOk("doc", true);
    EXPECT_EQ(doc_->PageAt(0)->ShapeCount(), 1u);
    EXPECT_EQ(Bytes(), written);
}

TEST_F(SaveFileTest, SaveThatCannotWriteAnswersFalseAndKeepsTheDrawings) {
    OpenDoc(1);
    fs::remove_all(Root() + "/doc");
    std::ofstream(Root() + "/doc") << "a file where the folder should be";
    auto rect = std::make_unique<CRect>();
    rect->SetStart(1, 1);
    rect->SetEnd(9, 9);
    doc_->PageAt(0)->AddShape(std::move(rect));
    EXPECT_FALSE(doc_->Save());
    EXPECT_TRUE(doc_->IsOpen());
    EXPECT_EQ(doc_->PageAt(0)->ShapeCount(), 1u);
}

}  // namespace
