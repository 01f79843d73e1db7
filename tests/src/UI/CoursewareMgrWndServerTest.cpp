// The courseware manager against the real whiteboard document and the loopback courseware service: the size and
// extension checks of uploads by dialog and by drop, the limits, opening and paging, upload progress, delete, start,
// late completions and frames, and rendering.
#include <algorithm>
#include <filesystem>
#include <thread>

#include "CoursewareMgrFixture.h"
#include "toolkit/SStockControls.h"

namespace coursewaretest {
namespace {

using CoursewareMgrWndTest = CoursewareMgrFixture;

// The largest size that still uploads, one byte short of 30 MiB: 30 * 1024 * 1024 is 31,457,280. A
// file of exactly 30 MiB, which is kLimit + 1 in the table below, is therefore refused.
constexpr uintmax_t kLimit = 31'457'279;

// Sends each file through the upload button and the scripted dialog. An empty file gets the same
// toast as one that is too big. Only the kLimit case reaches the controller, and it is the only
// one that leaves the window uploading.
TEST_F(CoursewareMgrWndTest, TheChosenFilesSizeDecidesWhetherItUploads) {
    struct Case {
        const char* name;
        // Signed, unlike kLimit, so that -1 can stand beside real sizes, zero included.
        intmax_t size;  // -1: no such file
        const char* toast;
    } cases[] = {
        {"empty.pptx", 0, "请勿上传大小超过30M的文件"},
        {"fits.pptx", kLimit, nullptr},
        {"over.pptx", kLimit + 1, "请勿上传大小超过30M的文件"},
        {"gone.pptx", -1, "文件不存在"},
    };
    CoursewareMgrWnd* wnd = OpenWnd();
    ASSERT_NE(wnd, nullptr);
    for (const Case& c : cases) {
        // A missing file gets only its path. FileOfSize is not called for it, so nothing exists
        // there when the dialog is answered.
        const std::wstring path = c.size < 0 ? base::Utf8ToWide(tmp.File(c.name)) : FileOfSize(c.name, c.size);
        // One window serves all the cases, so the toasts and calls of the last case must go before
        // the next one is judged.
        PopupTip::ClearShown();
        controller.calls.clear();
        // The answer has to be in place before the click, because the click handler asks the
        // dialog for its file. It is reset afterwards so that it cannot answer a later case.
        win::test::ScriptOpenFile(path);
        ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd, "btn_upload_courseware"))) << c.name;
        win::test::ResetOpenFile();
        if (c.toast) {
            EXPECT_TRUE(controller.calls.empty()) << c.name;
            // A missing file never leaves the dialog (it must exist there); a dropped one meets the window's check.
            EXPECT_EQ(Toasts(), c.size < 0 ? std::vector<std::string>{} : std::vector<std::string>{c.toast}) << c.name;
            EXPECT_NE(wnd->GetUploadState(), CoursewareMgrWnd::kUploading) << c.name;
            continue;
        }
        EXPECT_TRUE(Toasts().empty()) << c.name;
        EXPECT_EQ(controller.calls, std::vector<std::string>{"StartUploadCourseware(" + tmp.File(c.name) + ")"});
        EXPECT_EQ(wnd->GetUploadState(), CoursewareMgrWnd::kUploading);
        EXPECT_EQ(toolkit::test::TextUtf8(toolkit::test::Find(wnd, "upload_percent")), "0%");
        // Ends the upload that this case started by reporting it as failed. Without it the window
        // would stay in kUploading, and the next click would be turned away as a running upload
        // before its size was looked at.
        wnd->SetUploadProgress(-1, false);
    }
}

// Covers both ends of the file choice: what the window asks of the dialog, and what it does when
// the dialog gives nothing back. A cancelled dialog is no error, so it leaves neither a toast nor
// a call.
TEST_F(CoursewareMgrWndTest, TheSizeCheckRefusesAMissingFileAndTheDialogIsAskedAsDescribed) {
    CoursewareMgrWnd* wnd = OpenWnd();
    ASSERT_NE(wnd, nullptr);
    // Cancelled: nothing.
    win::test::ScriptOpenFile(std::nullopt);
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd, "btn_upload_courseware")));
    EXPECT_TRUE(controller.calls.empty());
    EXPECT_TRUE(Toasts().empty());
    ASSERT_EQ(win::test::OpenFileCalls().size(), 1u);
    const win::OpenFileRequest call = win::test::OpenFileCalls()[0];
    EXPECT_EQ(call.owner, wnd->GetHwnd());
    ASSERT_EQ(call.filters.size(), 1u);
    EXPECT_EQ(call.filters[0].first, L"课件文件");
    EXPECT_EQ(call.filters[0].second, L"*.pdf;*.doc;*.docx;*.ppt;*.pptx");
    // The filter index of the Win32 dialog counts from one, so 1 selects the first and only
    // filter.
    EXPECT_EQ(call.filterIndex, 1u);
    EXPECT_EQ(call.maxFile, 512u);
    // Only these four flags are required. The mask in the next check lets the window set further
    // ones without failing the test. OFN_NOCHANGEDIR matters to the whole process, as it keeps the
    // dialog from moving the current directory.
    const win::DWORD flags = win::OFN_EXPLORER | win::OFN_FILEMUSTEXIST | win::OFN_PATHMUSTEXIST | win::OFN_NOCHANGEDIR;
    EXPECT_EQ(call.flags & flags, flags);
    // A dropped file that is gone reaches the window's own check.
    ASSERT_TRUE(toolkit::test::DropFiles(wnd, {base::Utf8ToWide(tmp.File("gone.pdf"))}));
    EXPECT_EQ(Toasts(), std::vector<std::string>{"文件不存在"});
    EXPECT_EQ(PopupTip::Shown().back().durationMs, 2000);
    EXPECT_EQ(PopupTip::Shown().back().kind, 1);
    EXPECT_TRUE(controller.calls.empty());
}

// Three rules meet here. The extension is compared without regard to case, so lesson.PPTX uploads.
// A name without an extension is dropped silently, with neither toast nor upload. Two files at
// once fail by their count, although each of them would pass alone.
TEST_F(CoursewareMgrWndTest, ADropIsCheckedByItsCountAndTheNamesExtension) {
    struct Case {
        std::vector<const char*> names;
        const char* toast;  // nullptr: none
        bool uploads;
    } cases[] = {
        {{"lesson.PPTX"}, nullptr, true},
        {{"talk.key"}, "不支持其他格式文件", false},
        {{"noext"}, nullptr, false},
        {{"a.pdf", "b.pdf"}, "上传失败", false},
    };
    CoursewareMgrWnd* wnd = OpenWnd();
    ASSERT_NE(wnd, nullptr);
    EXPECT_TRUE(win::test::AcceptsFiles(wnd->GetHwnd()));
    // Windows holds back messages sent from a process of lower integrity, such as Explorer
    // dropping on an elevated program. The window has to let these three through by itself, or a
    // drop would not arrive there.
    const auto filters = win::test::MessageFilterCalls();
    for (win::UINT msg : {win::WM_DROPFILES, win::WM_COPYDATA, win::WM_COPYGLOBALDATA}) {
        EXPECT_NE(std::find(filters.begin(), filters.end(), std::make_pair(msg, win::MSGFLT_ADD)), filters.end())
            << msg;
    }
    for (const Case& c : cases) {
        std::vector<std::wstring> paths;
        // Every file has 1000 bytes, well within the limit, so only the count and the extension
        // can decide the outcome.
        for (const char* name : c.names) paths.push_back(FileOfSize(name, 1000));
        PopupTip::ClearShown();
        controller.calls.clear();
        ASSERT_TRUE(toolkit::test::DropFiles(wnd, paths)) << c.names[0];
        EXPECT_EQ(win::test::OpenDropCount(), 0u) << c.names[0];  // released once handled
        EXPECT_EQ(Toasts(), c.toast ? std::vector<std::string>{c.toast} : std::vector<std::string>{}) << c.names[0];
        if (c.toast) EXPECT_EQ(PopupTip::Shown().back().kind, 1);
        EXPECT_EQ(controller.calls.size(), c.uploads ? 1u : 0u) << c.names[0];
        if (c.uploads) EXPECT_EQ(controller.calls[0], "StartUploadCourseware(" + tmp.File(c.names[0]) + ")");
        // Returns the window from uploading to failed, so that a case that uploaded does not make
        // the next drop meet a running upload.
        wnd->SetUploadProgress(-1, false);
    }
    // The drops above went straight to the checks; none of them opened the file dialog.
    EXPECT_TRUE(win::test::OpenFileCalls().empty());
    // While the second list is shown a drop is ignored.
    wnd->SetListTab(CoursewareMgrWnd::kEtsTab);
    PopupTip::ClearShown();
    controller.calls.clear();
    ASSERT_TRUE(toolkit::test::DropFiles(wnd, {FileOfSize("other.pdf", 10)}));
    EXPECT_TRUE(Toasts().empty());
    EXPECT_TRUE(controller.calls.empty());
    EXPECT_EQ(win::test::OpenDropCount(), 0u);
}

// Checks the two refusals that come before a file is looked at: a full list and a running upload.
// The button and the drop must behave alike, so each refusal is expected twice, once for each way
// in.
TEST_F(CoursewareMgrWndTest, TenRowsOrARunningUploadRefuseTheButtonAndTheDropBeforeAnyDialog) {
    CoursewareMgrWnd* wnd = OpenWnd();
    ASSERT_NE(wnd, nullptr);
    SetRows(wnd, 10);
    ASSERT_TRUE(WaitShown(wnd, "d0"));
    // A small PDF that would pass every check on the file itself, so a refusal can only come from
    // the row count or the running upload.
    const std::wstring file = FileOfSize("eleven.pdf", 10);
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd, "btn_upload_courseware")));
    ASSERT_TRUE(toolkit::test::DropFiles(wnd, {file}));
    EXPECT_EQ(Toasts(), (std::vector<std::string>{"已达上限，最多可添加10个课件", "已达上限，最多可添加10个课件"}));
    EXPECT_TRUE(win::test::OpenFileCalls().empty());
    EXPECT_TRUE(controller.calls.empty());

    // With room left, an upload of this window still running refuses both.
    SetRows(wnd, 2);
    // This drop is accepted and starts the upload. No progress is reported afterwards, so the
    // window stays in kUploading for the two attempts that follow.
    ASSERT_TRUE(toolkit::test::DropFiles(wnd, {file}));
    ASSERT_EQ(controller.calls.size(), 1u);
    PopupTip::ClearShown();
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd, "btn_upload_courseware")));
    ASSERT_TRUE(toolkit::test::DropFiles(wnd, {file}));
    EXPECT_EQ(Toasts(), (std::vector<std::string>{"正在处理上传，请稍后再试", "正在处理上传，请稍后再试"}));
    EXPECT_TRUE(win::test::OpenFileCalls().empty());
    // Still the one call of the accepted drop; neither refused attempt added another.
    EXPECT_EQ(controller.calls.size(), 1u);
}

// Follows one document through its pages and then changes rows. The number of opens in the log
// shows whether a click really opened something, since a needless second open could otherwise end
// in the same picture.
TEST_F(CoursewareMgrWndTest, TheClickedRowOpensOnceAndThePageLabelFollowsNextAndPrev) {
    CoursewareMgrWnd* wnd = OpenWnd();
    ASSERT_NE(wnd, nullptr);
    wnd->SetShareMode(true);
    SetRows(wnd, 2);
    // Filling the list chooses the first row and starts to open it without a click. The open
    // finishes later, which is why the checks on the document wait for WaitShown.
    EXPECT_EQ(wnd->GetCurrentIndex(), 0);
    EXPECT_EQ(wnd->GetDoc(0, 0)->selected, 1);
    ASSERT_TRUE(WaitShown(wnd, "d0"));
    EXPECT_EQ(doc->CurrentDocId(), "d0");
    EXPECT_TRUE(Canvas(wnd)->IsInputEnabled());
    EXPECT_TRUE(Shown(wnd, "page_bg"));
    EXPECT_TRUE(Shown(wnd, "btn_start_show"));
    // The text joins the arrows that are offered with the page and the page count. The first of
    // three pages has no arrow back, the middle one has both, and the last has none forward.
    EXPECT_EQ(Nav(wnd), "1/3>");
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd, "btn_next")));
    EXPECT_EQ(Nav(wnd), "<2/3>");
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd, "btn_next")));
    EXPECT_EQ(Nav(wnd), "<3/3");
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd, "btn_prev")));
    EXPECT_EQ(Nav(wnd), "<2/3>");
    // The delete button stands on the chosen row only.
    EXPECT_EQ(log.Count("wbss open doc code:0"), 1u) << log.All();

    // The open document's row: nothing is opened again.
    ASSERT_TRUE(ClickRow(wnd, "courseware_list", 0));
    // Lets posted work run before the count is read. An open started by mistake would otherwise
    // show up only after the check had passed.
    toolkit::test::RunUntilIdle();
    trdtest::PumpOnce();
    // The result code is left out of the searched text, so that a second open that failed would be
    // counted too.
    EXPECT_EQ(log.Count("wbss open doc code"), 1u) << log.All();
    // The index counts from zero: the document is still on its second page, so the click on its
    // own row did not send it back to the start.
    EXPECT_EQ(doc->CurrentIndex(), 1);

    // Another row: the shown document closes and the row opens.
    ASSERT_TRUE(ClickRow(wnd, "courseware_list", 1));
    // The choice moves with the click itself, before the new document is shown. The old row must
    // lose its mark at the same time, so that one row is selected.
    EXPECT_EQ(wnd->GetCurrentIndex(), 1);
    EXPECT_EQ(wnd->GetDoc(0, 0)->selected, 0);
    EXPECT_EQ(wnd->GetDoc(0, 1)->selected, 1);
    ASSERT_TRUE(WaitShown(wnd, "d1"));
    EXPECT_EQ(doc->CurrentDocId(), "d1");
    EXPECT_EQ(Nav(wnd), "1/3>");
    EXPECT_EQ(log.Count("wbss open doc code:0"), 2u) << log.All();
    // A page reaches the canvas.
    EXPECT_TRUE(trdtest::PumpUntil([&] {
        // Frames come from the library's threads, so the canvas has a source width only after a
        // frame has been handed over and the UI work has run.
        toolkit::test::RunUntilIdle();
        return Canvas(wnd)->GetSrcWidth() > 0;
    }));
}

// Goes from no rows to one and back to none. The way back matters most: emptying the list must
// undo what the shown document switched on, including the input of the canvas, and leave -1 as the
// current index.
TEST_F(CoursewareMgrWndTest, AnEmptyListHidesTheStartAndTheNavigation) {
    CoursewareMgrWnd* wnd = OpenWnd();
    ASSERT_NE(wnd, nullptr);
    EXPECT_FALSE(Shown(wnd, "btn_start_show"));
    EXPECT_FALSE(Shown(wnd, "page_bg"));
    SetRows(wnd, 1);
    ASSERT_TRUE(WaitShown(wnd, "d0"));
    EXPECT_TRUE(Shown(wnd, "btn_start_show"));
    EXPECT_TRUE(Shown(wnd, "btn_next"));
    SetRows(wnd, 0);
    EXPECT_EQ(wnd->GetCurrentIndex(), -1);
    EXPECT_FALSE(Shown(wnd, "btn_start_show"));
    EXPECT_FALSE(Shown(wnd, "page_bg"));
    EXPECT_FALSE(Shown(wnd, "btn_prev"));
    EXPECT_FALSE(Shown(wnd, "btn_next"));
    EXPECT_FALSE(Canvas(wnd)->IsInputEnabled());
}

// The two lists are filled separately, and only the one on show opens its first row. The own list
// is filled while hidden, so its d0 must wait until the switch back.
TEST_F(CoursewareMgrWndTest, TheSecondListOpensItsRowsAndTheSwitchBackOpensTheOwnList) {
    CoursewareMgrWnd* wnd = OpenWnd();
    ASSERT_NE(wnd, nullptr);
    wnd->SetListTab(CoursewareMgrWnd::kEtsTab);
    EXPECT_TRUE(Shown(wnd, "btn_switch_upload"));
    EXPECT_TRUE(Shown(wnd, "courseware_list_ets"));
    EXPECT_FALSE(Shown(wnd, "courseware_list"));
    SetRows(wnd, 2);  // the own list, not shown: nothing opens
    std::vector<WbssDocInfo*> others = Rows(2);
    // Ids of their own let WaitShown tell a document of this list from the d0 and d1 of the own
    // list.
    others[0]->docId = "e0";
    others[1]->docId = "e1";
    wnd->SetDocList(others, CoursewareMgrWnd::kEtsTab);
    // The test gives up its own references right after the handover. The window still opens e0 and
    // e1 later, so it has to live on what it kept for itself.
    for (WbssDocInfo* r : others) r->Release();
    ASSERT_TRUE(WaitShown(wnd, "e0"));
    ASSERT_TRUE(ClickRow(wnd, "courseware_list_ets", 1));
    ASSERT_TRUE(WaitShown(wnd, "e1"));
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd, "btn_switch_upload")));
    EXPECT_EQ(wnd->GetListTab(), 0);
    EXPECT_FALSE(Shown(wnd, "btn_switch_upload"));
    EXPECT_TRUE(Shown(wnd, "courseware_list"));
    EXPECT_TRUE(Shown(wnd, "btn_start_show"));
    ASSERT_TRUE(WaitShown(wnd, "d0"));
}

// Walks through the upload states by calling SetUploadProgress directly. Zero does not start an
// upload display, 50 shows the bar, 100 hides it again and gives one toast, and -1 turns to the
// retry page.
TEST_F(CoursewareMgrWndTest, UploadProgressShowsItsStatesAndTheSuccessToastOnce) {
    CoursewareMgrWnd* wnd = OpenWnd();
    ASSERT_NE(wnd, nullptr);
    auto* tab = dynamic_cast<toolkit::STabCtrl*>(toolkit::test::Find(wnd, "tab_upload"));
    auto* bar = dynamic_cast<toolkit::SProgress*>(toolkit::test::Find(wnd, "progress_upload"));
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(bar, nullptr);
    // Puts all that the user can see of an upload into one string, so that a single comparison
    // catches a part left behind. Halfway it reads "1 shown page0 50 50% uploading": state,
    // visibility, page, bar value, label and the uploading flag.
    auto state = [&] {
        return std::to_string(wnd->GetUploadState()) + (tab->IsVisible(true) ? " shown" : " hidden") + " page" +
               std::to_string(tab->GetCurSel()) + " " + std::to_string(bar->GetValue()) + " " +
               toolkit::test::TextUtf8(toolkit::test::Find(wnd, "upload_percent")) +
               (wnd->IsUploading() ? " uploading" : "");
    };
    EXPECT_EQ(state(), "0 hidden page0 0 0%");
    wnd->SetUploadProgress(0, true);
    EXPECT_EQ(state(), "0 hidden page0 0 0%");
    wnd->SetUploadProgress(50, true);
    EXPECT_EQ(state(), "1 shown page0 50 50% uploading");
    EXPECT_TRUE(bar->IsVisible(true));
    wnd->SetUploadProgress(100, true);
    // Success takes the state and the bar back to zero, but the label keeps its 100%.
    EXPECT_EQ(state(), "0 hidden page0 0 100%");
    EXPECT_EQ(Toasts(), std::vector<std::string>{"课件上传成功"});
    EXPECT_EQ(PopupTip::Shown().back().kind, 0);
    EXPECT_EQ(PopupTip::Shown().back().durationMs, 2000);
    wnd->SetUploadProgress(100, false);
    EXPECT_EQ(Toasts().size(), 1u);

    // A failure shows the retry page; the retry uploads the last file again.
    const std::wstring file = FileOfSize("retry.pdf", 100);
    // The failure needs a real upload before it, because the retry button sends the last file
    // again and takes its path from there.
    ASSERT_TRUE(toolkit::test::DropFiles(wnd, {file}));
    wnd->SetUploadProgress(-1, false);
    EXPECT_EQ(state(), "2 shown page1 0 0%");
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd, "upload_retry")));
    // Two equal calls are expected: one from the drop and one from the retry.
    EXPECT_EQ(controller.calls, std::vector<std::string>(2, "StartUploadCourseware(" + tmp.File("retry.pdf") + ")"));
    EXPECT_EQ(wnd->GetUploadState(), CoursewareMgrWnd::kUploading);
    EXPECT_TRUE(wnd->IsUploading());
}

// The document must be closed before its file is deleted, and the click on the delete button must
// not also count as a click on the row. Both are checked, along with the cancelled question that
// changes nothing.
TEST_F(CoursewareMgrWndTest, DeleteAsksThenClosesTheDocumentBeforeTheControllerDeletes) {
    CoursewareMgrWnd* wnd = OpenWnd();
    ASSERT_NE(wnd, nullptr);
    SetRows(wnd, 2);
    ASSERT_TRUE(WaitShown(wnd, "d0"));
    toolkit::SWindow* list = toolkit::test::Find(wnd, "courseware_list");
    const toolkit::CRect rc = list->GetWindowRect();
    // The button is hit by position: 34 in from the right edge of the list and 18 down, the middle
    // of a row 36 high. Adding 36 to y reaches the same spot in the second row. A change of the
    // row layout must be followed here.
    const toolkit::CPoint deleteAt(rc.right - 34, rc.top + 18);
    // Cancelled: nothing happens.
    AnswerBox(2);
    ASSERT_TRUE(toolkit::test::ClickAt(wnd, deleteAt));
    EXPECT_EQ(boxTexts, std::vector<std::string>{"确定删除该课件吗？"});
    EXPECT_EQ(boxTitles, std::vector<std::string>{"提示"});
    EXPECT_TRUE(controller.calls.empty());
    EXPECT_TRUE(doc->IsOpen());
    AnswerBox(1);
    ASSERT_TRUE(toolkit::test::ClickAt(wnd, deleteAt));
    // The word after the call is the state of the document at that moment: it was already closed
    // when the controller was asked to delete it.
    EXPECT_EQ(controller.calls, std::vector<std::string>{"DeleteCoursewareFromList(d0) closed"});
    EXPECT_EQ(wnd->GetCurrentDoc(), nullptr);
    EXPECT_FALSE(Shown(wnd, "page_bg"));
    // The click that reached the deleted row through its button opened nothing.
    for (int i = 0; i < 4; ++i) trdtest::PumpOnce();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(log.Count("wbss open doc code"), 1u) << log.All();
    EXPECT_FALSE(doc->IsOpen());
    // The second row has no delete button shown: a click there opens that row.
    ASSERT_TRUE(toolkit::test::ClickAt(wnd, toolkit::CPoint(deleteAt.x, deleteAt.y + 36)));
    ASSERT_TRUE(WaitShown(wnd, "d1"));
    EXPECT_EQ(controller.calls.size(), 1u);
}

// The start button stays disabled even with a document shown, until EnableStartShow(true). Its
// command then closes the document, hands it to the controller and leaves the window itself to a
// posted close.
TEST_F(CoursewareMgrWndTest, StartPostsTheCloseThenClosesTheDocumentAndSharesIt) {
    CoursewareMgrWnd* wnd = OpenWnd();
    ASSERT_NE(wnd, nullptr);
    SetRows(wnd, 1);
    ASSERT_TRUE(WaitShown(wnd, "d0"));
    toolkit::SWindow* start = toolkit::test::Find(wnd, "btn_start_show");
    EXPECT_TRUE(start->IsDisabled(true));
    wnd->EnableStartShow(true);
    EXPECT_FALSE(start->IsDisabled(true));
    // The handle is kept because the window object is gone after the close, and wnd must not be
    // used to ask about it.
    const win::HWND hwnd = wnd->GetHwnd();
    // Fires the command directly, so that the state right after the handler can be seen before the
    // posted close is run.
    wnd->FindChildByName("btn_start_show")->FireCommand();
    EXPECT_EQ(controller.calls, std::vector<std::string>{"ShareDoc(d0) closed"});
    // The close was posted: the window goes on the next turn.
    EXPECT_TRUE(win::IsWindow(hwnd));
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(win::IsWindow(hwnd));
    EXPECT_FALSE(WndAlive());
}

// Two things can outlast the window: an open that is still running and a copy of the frame
// callback. Each arrives after the close and has to end without reaching the window.
TEST_F(CoursewareMgrWndTest, ALateOpenCompletionAndALateFrameAfterCloseChangeNothing) {
    CoursewareMgrWnd* wnd = OpenWnd();
    ASSERT_NE(wnd, nullptr);
    // Taken while the window lives and called after it is gone, so the callback may depend only on
    // what it holds itself.
    const WbssFrameCallback frame = wnd->GetFrameCallback();
    SetRows(wnd, 1);  // the open runs on the library's threads
    wnd->Close();
    toolkit::test::RunUntilIdle();
    ASSERT_FALSE(WndAlive());
    // The completion arrives and its task finds the window gone.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Count("wbss open doc code") == 1; })) << log.All();
    for (int i = 0; i < 4; ++i) trdtest::PumpOnce();
    toolkit::test::RunUntilIdle();
    // A frame handed to the callback after the close, from another thread, with pixels and without.
    std::vector<uint8_t> pixels(64 * 48 * 4, 0x7F);
    std::thread late([&] {
        frame(64, 48, pixels.data());
        frame(0, 0, nullptr);
    });
    late.join();
    for (int i = 0; i < 4; ++i) trdtest::PumpOnce();
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(WndAlive());
}

TEST_F(CoursewareMgrWndTest, TheManagerRendersItsSizeWithVisiblePixels) {
    CoursewareMgrWnd* wnd = OpenWnd();
    ASSERT_NE(wnd, nullptr);
    SetRows(wnd, 3);
    ASSERT_TRUE(WaitShown(wnd, "d0"));
    // Waits for a page to reach the canvas, so that the picture is taken with the document in it
    // and not only the empty frame.
    EXPECT_TRUE(trdtest::PumpUntil([&] {
        toolkit::test::RunUntilIdle();
        return Canvas(wnd)->GetSrcWidth() > 0;
    }));
    std::shared_ptr<toolkit::IBitmap> bmp = wnd->Render();
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->Size(), toolkit::CSize(900, 614));
    const std::string path = (std::filesystem::path(::testing::TempDir()) / "courseware_mgr.png").string();
    ASSERT_TRUE(wnd->RenderToPng(path));
    int visible = 0;
    const uint8_t* px = bmp->GetPixelBits();
    // The fourth byte of each pixel is its alpha, so this counts the pixels that are not fully
    // transparent. More than half must be: over 276,300 of the 552,600 in a 900 by 614 picture.
    for (int i = 0; i < bmp->Width() * bmp->Height(); ++i) visible += px[i * 4 + 3] != 0;
    EXPECT_GT(visible, 900 * 614 / 2);
}

}  // namespace
}  // namespace coursewaretest
