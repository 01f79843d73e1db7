// The rich edit's formatted text: formats per character across inserts, replacements and selections, text ranges
// and embedded picture objects by index and position, selection-change notifications under the event mask, the
// laid-out sizes of pictures and the line layout (wrapping, zero width, line heights).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ToolkitFixture.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/SRichEdit.h"
#include "toolkit/StrUtil.h"

namespace toolkit {
namespace {

// Gives each test a 400 by 300 host with two edits: "e", 200 pixels square, which most checks use
// through edit_, and "z", which has no width or height. The picture files have known sizes, so
// layout results can be stated as exact numbers.
class RichEditTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        WritePng("p48.png", 48, 48, 0, 0, 255);
        WritePng("p40x20.png", 40, 20, 0, 255, 0);
        // The file exists but holds plain text, which lets the size test tell a failed decode from
        // a missing file.
        Write("broken.png", "not a picture");
        host_ = std::make_unique<SHostWnd>();
        ASSERT_TRUE(host_->Create(nullptr, 0, 0, 400, 300));
        ASSERT_TRUE(host_->CreateChildren(R"(<chatedit name="e" pos="0,0,@200,@200"/>)"
                                          R"(<chatedit name="z" pos="0,0,@0,@0"/>)"));
        test::RunUntilIdle();
        edit_ = host_->FindChildByName2<SChatEdit>("e");
        ASSERT_NE(edit_, nullptr);
    }
    void TearDown() override {
        // The host goes before the base fixture is torn down, the reverse of SetUp. Resetting it
        // again is harmless when a test has already destroyed it.
        host_.reset();
        ToolkitFixture::TearDown();
    }
    std::string P(const std::string& rel) const { return dir_ + "/" + rel; }
    // The mask names the fields that the call may change, so Bold(false) removes bold and leaves
    // colour, size and the rest as they were.
    static CHARFORMAT Bold(bool on) {
        CHARFORMAT cf;
        cf.mask = CFM_BOLD;
        cf.effects = on ? CFE_BOLD : 0;
        return cf;
    }
    static CHARFORMAT Color(COLORREF c) {
        CHARFORMAT cf;
        cf.mask = CFM_COLOR;
        cf.color = c;
        return cf;
    }
    // "b" for a bold character, "." for another, per character.
    std::string BoldMap() const {
        std::string out;
        for (int cp = 0; cp < edit_->GetTextLength(); ++cp)
            out += (edit_->GetCharFormat(cp).effects & CFE_BOLD) ? 'b' : '.';
        return out;
    }
    // A size of -1 keeps the picture's own measure and a maximum of -1 sets no limit on that axis.
    // The answer is null when the file can't be loaded as a picture.
    std::shared_ptr<ISmileyCtrl> Picture(const std::string& rel, CSize size = {-1, -1}, CSize max = {-1, -1}) {
        auto s = std::make_shared<SSmileyCtrl>();
        if (s->Insert2(P(rel)) != S_OK) return nullptr;
        s->SetSize(size.cx, size.cy);
        s->SetMaxSize(max.cx, max.cy);
        return s;
    }
    std::vector<int> ObjectPositions() const {
        std::vector<int> out;
        for (int i = 0; i < edit_->GetOle()->GetObjectCount(); ++i) {
            REOBJECT ro;
            // EXPECT is needed here because the ASSERT macros return without a value and so
            // compile only in void functions.
            EXPECT_EQ(edit_->GetOle()->GetObject(i, &ro), S_OK);
            out.push_back(ro.cp);
        }
        return out;
    }

    std::unique_ptr<SHostWnd> host_;
    // Owned by the host's window tree, so it dangles as soon as host_ is reset.
    SChatEdit* edit_ = nullptr;
};

TEST_F(RichEditTest, FormatsPerCharacterAcrossInsertReplaceAndSelection) {
    // The steps build on each other: each starts from the text, formats and selection that the one
    // before left, so their order matters. The last column is what BoldMap answers after the step.
    struct Step {
        const char* what;
        std::function<void(SRichEdit*)> run;
        const char* text;
        const char* bold;
    } steps[] = {
        {"plain text", [](SRichEdit* e) { e->ReplaceSel(L"abc"); }, "abc", "..."},
        {"bold at the caret goes to the next text",
         [](SRichEdit* e) {
             // With an empty selection there is nothing to format, so the bold waits at the caret
             // for the next inserted text.
             e->SetSelCharFormat(Bold(true));
             e->ReplaceSel(L"DE");
         },
         "abcDE", "...bb"},
        {"text after bold text is bold", [](SRichEdit* e) { e->ReplaceSel(L"F"); }, "abcDEF", "...bbb"},
        {"a caret move forgets a pending format",
         [](SRichEdit* e) {
             // Bold is left pending at position 1, then the caret moves to 0. Had it survived the
             // move, the inserted x would be bold and the map would begin with "b".
             e->SetSel(1, 1);
             e->SetSelCharFormat(Bold(true));
             e->SetSel(1, 1);
             e->SetSel(0, 0);
             e->ReplaceSel(L"x");
         },
         "xabcDEF", "....bbb"},
        {"a selection made bold",
         [](SRichEdit* e) {
             // Selections are half open: 1 to 3 covers a and b, and leaves c at position 3 plain.
             e->SetSel(1, 3);
             e->SetSelCharFormat(Bold(true));
         },
         "xabcDEF", ".bb.bbb"},
        {"replacing a bold selection keeps the bold of the character before",
         [](SRichEdit* e) {
             // This replaces b, c and D, of which c is plain. Both new characters follow the bold
             // a at position 1, so the plain c has no say.
             e->SetSel(2, 5);
             e->ReplaceSel(L"yz");
         },
         "xayzEF", ".bbbbb"},
        {"clearing takes the default format", [](SRichEdit* e) { e->SetWindowText(L"qq"); }, "qq", ".."},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.run(edit_);
        EXPECT_EQ(ToUtf8(edit_->GetWindowText()), s.text);
        EXPECT_EQ(BoldMap(), s.bold);
    }
    // A selection answers only the fields that hold for all of it.
    edit_->SetWindowText(L"ab");
    edit_->SetSel(1, 2);
    // Only b gets the colour and then the bold. The second call must not undo the first, which the
    // check on the single character below confirms.
    edit_->SetSelCharFormat(Color(RGBA(1, 2, 3, 255)));
    edit_->SetSelCharFormat(Bold(true));
    edit_->SetSel(0, 2);
    CHARFORMAT mixed = edit_->GetSelCharFormat();
    // The two characters differ in boldness and colour, so those bits are missing from the mask
    // and their values mean nothing. The size is common to both and stays in.
    EXPECT_EQ(mixed.mask & (CFM_BOLD | CFM_COLOR), 0u);
    EXPECT_NE(mixed.mask & CFM_SIZE, 0u);
    edit_->SetSel(1, 2);
    CHARFORMAT one = edit_->GetSelCharFormat();
    EXPECT_EQ(one.mask & CFM_ALL, CFM_ALL);
    EXPECT_EQ(one.color, RGBA(1, 2, 3, 255));
    EXPECT_EQ(one.effects & CFE_BOLD, CFE_BOLD);
}

TEST_F(RichEditTest, ObjectsByIndexAndPositionAroundInsertsAndDeletes) {
    edit_->ReplaceSel(L"ab");
    ASSERT_EQ(edit_->GetOle()->InsertObject(Picture("p48.png")), S_OK);
    edit_->ReplaceSel(L"cd");
    ASSERT_EQ(edit_->GetOle()->InsertObject(Picture("p40x20.png")), S_OK);
    // A picture takes one character position: a and b are 0 and 1, the first picture 2, c and d 3
    // and 4, the second picture 5.
    EXPECT_EQ(ObjectPositions(), (std::vector<int>{2, 5}));
    EXPECT_EQ(edit_->GetTextRange(1, 6), std::wstring(L"b") + WCH_EMBEDDING + L"cd" + WCH_EMBEDDING);
    EXPECT_EQ(edit_->GetTextRange(3, 5), L"cd");
    // An end of -1 reads to the end of the text.
    EXPECT_EQ(edit_->GetTextRange(4, -1), std::wstring(L"d") + WCH_EMBEDDING);
    // Each step edits the result of the one before. After XY and Z the text is X Y a b picture Z c
    // d picture, with pictures at 4 and 8. Deleting 3 to 5 takes b and the first picture, so the
    // other moves from 8 to 6, and deleting two characters in front moves it to 4.
    struct Step {
        const char* what;
        int from, to;
        const wchar_t* text;
        std::vector<int> positions;
    } steps[] = {
        {"insert before both", 0, 0, L"XY", {4, 7}}, {"insert between", 5, 5, L"Z", {4, 8}},
        {"delete the first", 3, 5, L"", {6}},        {"delete the text before", 0, 2, L"", {4}},
        {"delete the last", 4, 5, L"", {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        edit_->SetSel(s.from, s.to);
        edit_->ReplaceSel(s.text);
        EXPECT_EQ(ObjectPositions(), s.positions);
    }
    REOBJECT ro;
    // The last step removed the remaining picture, so even index 0 is out of range now.
    EXPECT_EQ(edit_->GetOle()->GetObject(0, &ro), E_INVALIDARG);
    EXPECT_EQ(edit_->GetOle()->GetObject(-1, &ro), E_INVALIDARG);
}

TEST_F(RichEditTest, SelectionChangesAreNotifiedOnlyWhileTheMaskAsks) {
    std::vector<int> codes;
    edit_->SubscribeEvent(EVT_RE_NOTIFY, [&](EventArgs* e) {
        codes.push_back(static_cast<EventRENotify*>(e)->iNotify);
        return false;
    });
    edit_->ReplaceSel(L"abc");
    edit_->SetSel(0, 1);
    // Only EN_SELCHANGE is counted, since the same event can carry other notification codes.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_SELCHANGE), 0);
    // The bit is added to the current mask, and later taken out again, so the other bits keep
    // their values.
    edit_->SetEventMask(edit_->GetEventMask() | ENM_SELCHANGE);
    edit_->SetSel(0, 2);
    edit_->SetSel(0, 2);  // no change, no notification
    // Replacing the selected two characters leaves a caret behind the x, which is itself a
    // selection change. With the one from SetSel(0, 2) that makes two.
    edit_->ReplaceSel(L"x");
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_SELCHANGE), 2);
    edit_->SetEventMask(edit_->GetEventMask() & ~ENM_SELCHANGE);
    edit_->SetSel(0, 0);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_SELCHANGE), 2);
}

TEST_F(RichEditTest, PictureSizesOwnRequestedAndOverAMaximum) {
    // A maximum shrinks a picture in proportion and never enlarges it. A 40 by 20 picture limited
    // to 20 wide becomes 20 by 10. When 80 by 40 is requested within 60 by 60, the width is the
    // tighter limit, so both sides are scaled by 0.75 to 60 by 30.
    struct Case {
        const char* file;
        CSize size, max, expected;
    } cases[] = {
        {"p48.png", {-1, -1}, {-1, -1}, {48, 48}},    {"p48.png", {24, 24}, {-1, -1}, {24, 24}},
        {"p40x20.png", {-1, -1}, {20, -1}, {20, 10}}, {"p40x20.png", {-1, -1}, {-1, 5}, {10, 5}},
        {"p40x20.png", {80, 40}, {60, 60}, {60, 30}}, {"p48.png", {-1, -1}, {100, 100}, {48, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.size.cx) + "/" + std::to_string(c.max.cx));
        auto p = Picture(c.file, c.size, c.max);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetLayoutSize(), c.expected);
    }
    SSmileyCtrl bad;
    EXPECT_EQ(bad.Insert2(P("broken.png")), E_FAIL);
    EXPECT_EQ(bad.Insert2(P("missing.png")), E_FAIL);
    // A failed load leaves no trace: the size stays zero and the path empty.
    EXPECT_EQ(bad.GetLayoutSize(), CSize(0, 0));
    EXPECT_EQ(bad.GetPath(), "");
}

TEST_F(RichEditTest, LinesWrapAtTheWidthAndAZeroWidthHoldsOneCharacterPerLine) {
    auto* zero = host_->FindChildByName2<SChatEdit>("z");
    ASSERT_NE(zero, nullptr);
    zero->ReplaceSel(L"abc");
    ASSERT_EQ(zero->GetOle()->InsertObject(Picture("p48.png", {24, 24})), S_OK);
    // With one character per line, the distance between neighbouring characters is the height of a
    // text line. Positions 0 to 2 hold text and position 3 the picture.
    const int h = zero->PosFromChar(1).y - zero->PosFromChar(0).y;
    EXPECT_GT(h, 0);
    EXPECT_EQ(zero->PosFromChar(2).y - zero->PosFromChar(1).y, h);
    EXPECT_EQ(zero->PosFromChar(3).y - zero->PosFromChar(2).y, h);
    for (int cp = 0; cp < 4; ++cp) EXPECT_EQ(zero->PosFromChar(cp).x, 0) << cp;
    // A line holding a picture is as high as the picture when it is taller than the font.
    EXPECT_EQ(zero->GetContentHeight(), 3 * h + std::max(h, 24));

    // In 200 pixels a long line wraps; line breaks start new lines at the left.
    edit_->ReplaceSel(std::wstring(60, L'm'));
    EXPECT_GT(edit_->PosFromChar(59).y, edit_->PosFromChar(0).y);
    edit_->SetWindowText(L"a\nb");
    // The line break takes position 1, so b is character 2.
    EXPECT_EQ(edit_->PosFromChar(2).x, 0);
    EXPECT_GT(edit_->PosFromChar(2).y, edit_->PosFromChar(0).y);
}

TEST_F(RichEditTest, ABoldRunIsLaidOutWiderThanThePlainOneAndItsInkStaysWithinIt) {
    // The same characters plain, then bold, on two lines.
    edit_->ReplaceSel(L"mmmm 中文\n");
    edit_->SetSelCharFormat(Bold(true));
    edit_->ReplaceSel(L"mmmm 中文");
    // The plain run fills positions 0 to 6 and its line break is at 7, so the x of 7 is where the
    // run ends. The bold run fills 8 to 14, and 15 is the end of the text.
    const int plainEnd = edit_->PosFromChar(7).x;
    const int boldEnd = edit_->PosFromChar(15).x;
    EXPECT_EQ(edit_->PosFromChar(8).x, 0);
    EXPECT_GT(boldEnd, plainEnd);
    // Drawn: the bold line's ink reaches past the plain line's and ends by its laid-out end.
    std::shared_ptr<IBitmap> shot = host_->Render();
    ASSERT_NE(shot, nullptr);
    // Finds the rightmost column with dark, mostly opaque ink between two rows, or -1 if there is
    // none. The edit stands at the host's origin, so its coordinates can be used directly in the
    // host's picture.
    auto rightInk = [&](int top, int bottom) {
        int right = -1;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < 200; ++x) {
                const uint8_t* p = shot->GetPixelBits() + (static_cast<size_t>(y) * shot->Width() + x) * 4;
                if (p[3] > 64 && p[0] < 128) right = std::max(right, x);
            }
        }
        return right;
    };
    // One line height serves for both bands of rows, as the bold line starts exactly this far
    // down.
    const int lineH = edit_->PosFromChar(8).y - edit_->PosFromChar(0).y;
    const int plainInk = rightInk(0, lineH);
    const int boldInk = rightInk(lineH, 2 * lineH);
    EXPECT_GT(boldInk, plainInk);
    EXPECT_LE(boldInk, boldEnd);
}

TEST_F(RichEditTest, ParagraphsStandWithinTheirMargins) {
    // Two paragraphs; the second within margins of 26 left, 65 right, 4 before and 6 after; a long second one wraps
    // at 200 - 65.
    edit_->ReplaceSel(L"first\n" + std::wstring(40, L'm') + L"\n");
    // "first" and its break fill positions 0 to 5. The second paragraph, 40 characters and a
    // break, runs from 6 to 46, so 47 is the empty third one.
    const int second = 6;
    edit_->SetParaFormat(second, second + 41, PARAFORMAT{26, 65, 4, 6});
    EXPECT_EQ(edit_->ParaFormatAt(second), (PARAFORMAT{26, 65, 4, 6}));
    EXPECT_EQ(edit_->ParaFormatAt(0), PARAFORMAT());
    // Holds one line height plus the 4 pixels of space before, so a box taller than this must have
    // more than one line.
    const int firstTop = edit_->PosFromChar(second).y;  // below the first line and the space before
    EXPECT_EQ(edit_->PosFromChar(0), CPoint(0, 0));
    EXPECT_EQ(edit_->PosFromChar(second).x, 26);
    const CRect box = edit_->GetRangeBox(second, second + 41);
    EXPECT_EQ(box.left, 26);
    // The right margin of 65 leaves 135 as the furthest edge in the 200 pixel edit.
    EXPECT_LE(box.right, 200 - 65);
    EXPECT_GT(box.Height(), firstTop);  // wrapped onto more lines
    // The third paragraph (empty, none) starts below the second's space after, at the left.
    const CPoint third = edit_->PosFromChar(second + 41);
    EXPECT_EQ(third.x, 0);
    EXPECT_EQ(third.y, box.bottom + 6);
    // Margins laid out again when set later, and text typed at a paragraph's end keeps its margins.
    edit_->SetParaFormat(0, second, PARAFORMAT{16, 0, 16, 0});
    EXPECT_EQ(edit_->PosFromChar(0), CPoint(16, 16));
    // Position 5 lies between the last letter of "first" and its line break, so the new character
    // joins the first paragraph.
    edit_->SetSel(5, 5);
    edit_->ReplaceSel(L"!");
    EXPECT_EQ(edit_->ParaFormatAt(5).left, 16);
    EXPECT_EQ(edit_->PosFromChar(0), CPoint(16, 16));
}

TEST_F(RichEditTest, TheTextDocumentIsACountedHandle) {
    // The call hands out a counted reference, which the caller must release. With the edit's own
    // that makes two.
    ITextDocument* doc = edit_->GetTextDocument();
    edit_->SetWindowText(L"hi");
    EXPECT_EQ(doc->GetText(), L"hi");
    EXPECT_EQ(doc->AddRef(), 3);  // the edit's own, ours, this one
    EXPECT_EQ(doc->Release(), 2);
    // Destroying the host destroys the edit and drops its reference. The document stays valid
    // through ours but answers empty text, and edit_ may not be used from here on.
    host_.reset();
    EXPECT_EQ(doc->GetText(), L"");  // outlived its edit
    // The last reference goes here, so doc must not be touched afterwards.
    EXPECT_EQ(doc->Release(), 0);
}

}  // namespace
}  // namespace toolkit
