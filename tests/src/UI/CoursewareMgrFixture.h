// The courseware manager's fixture: the live-room fixture with the program's layouts, the real whiteboard document
// whose courseware service is the loopback server (every document there has the same three served pages), and a
// controller that records the calls the window makes of it. The window is the registry's, given that controller.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "IDoc.h"
#include "Manager/Room/IRoomCourseware.h"
#include "UI/BitmapWnd.h"
#include "UI/CoursewareMgrWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/View/WbssDocInfo.h"
#include "base/TextConv.h"
#include "src/LogCapture.h"
#include "src/UI/ModalScript.h"
#include "support/LiveRoomFixture.h"
#include "toolkit/SBitmap.h"
#include "toolkit/TestDriver.h"
#include "toolkit/TestDriverShell.h"
#include "win/DragDrop.h"
#include "win/FileDialog.h"
#include "win/WindowState.h"

namespace coursewaretest {

constexpr const char* kDetailPath = "/learn/app/clientapi/live/webfile/fileDetail.do";
constexpr int kPages = 3;

// The courseware feature the window is given: it records the calls of its upload, delete and share operations with
// whether the whiteboard document had a document open at that moment. The calls are not passed on: what the feature
// does with them is its own flows' business, and the window makes no other call of it.
class RecordingController : public IRoomCourseware {
public:
    void StartCoursewareDemo(int, ResultCallback) override {}
    void OpenCoursewareMgr() override {}
    void QuerySecretWebFileList(FileListCallback) override {}
    void DocNextPage(ResultCallback) override {}
    void DocPrevPage(ResultCallback) override {}
    void ShareDocOff(ResultCallback) override {}
    void ShareWhiteBoard(ResultCallback) override {}
    void ShareWhiteBoardOff(ResultCallback) override {}
    void ShareDocBoardOff(ResultCallback) override {}
    void StartUploadCourseware(const std::wstring& path) override {
        calls.push_back("StartUploadCourseware(" + base::WideToUtf8(path) + ")");
    }
    void DeleteCoursewareFromList(const std::string& docId) override {
        calls.push_back("DeleteCoursewareFromList(" + docId + ")" + OpenState());
    }
    void ShareDoc(const std::string& docId) override { calls.push_back("ShareDoc(" + docId + ")" + OpenState()); }

    std::vector<std::string> calls;

private:
    static std::string OpenState() {
        VKLiveWbss::IDoc* doc = VKLiveWbss::IDoc::GetInstance();
        return doc && doc->IsOpen() ? " open" : " closed";
    }
};

class CoursewareMgrFixture : public liveroomtest::LiveRoomFixture {
protected:
    void SetUp() override {
        LiveRoomFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadUi());
        script = uitest::ModalScript::Install();
        PopupTip::ClearShown();
        win::test::ResetOpenFile();
        win::test::ResetDragDrop();
        std::vector<std::string> pages;
        for (int i = 0; i < kPages; ++i) pages.push_back(ServePage(i));
        RouteDetail(pages);
        RouteCourseware({});
        ASSERT_EQ(InitCourseware(), 0);
        doc = VKLiveWbss::IDoc::GetInstance();
        ASSERT_NE(doc, nullptr);
    }
    void TearDown() override {
        if (auto* wnd = IWndManager::Find<CoursewareMgrWnd>(Get<IWndManager>())) wnd->Close();
        toolkit::test::RunUntilIdle();
        EXPECT_EQ(script->StepsLeft(), 0u);
        uitest::ModalScript::Uninstall();
        win::test::ResetOpenFile();
        win::test::ResetDragDrop();
        LiveRoomFixture::TearDown();
    }

    // The manager, shown, with the recording controller.
    CoursewareMgrWnd* OpenWnd() {
        auto* wnd = IWndManager::GetOrCreate<CoursewareMgrWnd>(Get<IWndManager>());
        if (!wnd) return nullptr;
        wnd->SetController(&controller);
        wnd->ShowWindow(win::SW_SHOWNORMAL);
        return wnd;
    }
    bool WndAlive() { return IWndManager::Find<CoursewareMgrWnd>(Get<IWndManager>()) != nullptr; }

    // Rows "d0", "d1", ... named "d0.pptx", ... (the caller's references are dropped once the window has them).
    static std::vector<WbssDocInfo*> Rows(int n) {
        std::vector<WbssDocInfo*> rows;
        for (int i = 0; i < n; ++i) {
            auto* row = new WbssDocInfo;
            row->docId = "d" + std::to_string(i);
            row->name = row->docId + ".pptx";
            rows.push_back(row);
        }
        return rows;
    }
    static void SetRows(CoursewareMgrWnd* wnd, int n, int tab = 0) {
        std::vector<WbssDocInfo*> rows = Rows(n);
        wnd->SetDocList(rows, tab);
        for (WbssDocInfo* r : rows) r->Release();
    }
    // Waits until the window shows the document `id` (its open completion has reached the UI thread).
    bool WaitShown(CoursewareMgrWnd* wnd, const std::string& id) {
        return trdtest::PumpUntil([&] {
            toolkit::test::RunUntilIdle();
            return wnd->GetCurrentDoc() && wnd->GetCurrentDoc()->docId == id;
        });
    }

    // A file of exactly `size` bytes (sparse) in the temporary folder; answers its path.
    std::wstring FileOfSize(const std::string& name, uintmax_t size) {
        const std::string path = tmp.File(name);
        { std::ofstream create(path, std::ios::binary); }
        std::filesystem::resize_file(path, size);
        return base::Utf8ToWide(path);
    }

    static std::vector<std::string> Toasts() {
        std::vector<std::string> texts;
        for (const PopupTip::Record& r : PopupTip::Shown()) texts.push_back(base::WideToUtf8(r.text));
        return texts;
    }
    // Answers the next box with `button` (1 OK, 2 cancel), keeping its text and title.
    void AnswerBox(int button) {
        script->Then([this, button] {
            auto* box = dynamic_cast<MyMsgBox*>(toolkit::test::InnermostModal());
            ASSERT_NE(box, nullptr);
            boxTexts.push_back(base::WideToUtf8(box->GetContent()));
            boxTitles.push_back(base::WideToUtf8(box->GetTitle()));
            box->OnBtnClick(button);
        });
    }
    // Clicks row `index` of the list `name` (rows 36 high).
    static bool ClickRow(CoursewareMgrWnd* wnd, const char* name, int index) {
        toolkit::SWindow* list = toolkit::test::Find(wnd, name);
        if (!list) return false;
        const toolkit::CRect rc = list->GetWindowRect();
        return toolkit::test::ClickAt(wnd, toolkit::CPoint(rc.left + 40, rc.top + index * 36 + 18));
    }
    // The page label ("cur/total") and the arrows' enabled states ("<" and ">" when enabled).
    static std::string Nav(CoursewareMgrWnd* wnd) {
        auto text = [&](const char* name) { return toolkit::test::TextUtf8(toolkit::test::Find(wnd, name)); };
        auto enabled = [&](const char* name) {
            toolkit::SWindow* w = toolkit::test::Find(wnd, name);
            return w && !w->IsDisabled(true);
        };
        std::string nav = text("cur_page") + "/" + text("total_pages");
        if (enabled("btn_prev")) nav = "<" + nav;
        if (enabled("btn_next")) nav += ">";
        return nav;
    }
    static bool Shown(CoursewareMgrWnd* wnd, const char* name) {
        toolkit::SWindow* w = toolkit::test::Find(wnd, name);
        return w && w->IsVisible(true);
    }
    static BitmapWnd* Canvas(CoursewareMgrWnd* wnd) {
        return dynamic_cast<BitmapWnd*>(toolkit::test::Find(wnd, "courseware_bmp"));
    }

    RecordingController controller;
    VKLiveWbss::IDoc* doc = nullptr;
    std::shared_ptr<uitest::ModalScript> script;
    std::vector<std::string> boxTexts;
    std::vector<std::string> boxTitles;
    LogCapture log;

private:
    // Page `i`: a 160 x 120 picture in its own colour; answers its address.
    std::string ServePage(int i) {
        constexpr int kW = 160, kH = 120;
        const uint32_t colour = 0xFF000000u | (0x40u << (8 * (i % 3)));
        std::vector<uint8_t> px(kW * kH * 4);
        for (int p = 0; p < kW * kH; ++p) {
            px[p * 4 + 0] = colour & 0xFF;
            px[p * 4 + 1] = (colour >> 8) & 0xFF;
            px[p * 4 + 2] = (colour >> 16) & 0xFF;
            px[p * 4 + 3] = 0xFF;
        }
        toolkit::SBitmap picture;
        EXPECT_TRUE(picture.Init(kW, kH, px.data()));
        const std::string file = tmp.File("page" + std::to_string(i) + ".png");
        EXPECT_TRUE(picture.SaveToPng(file));
        std::ifstream in(file, std::ios::binary);
        const std::string name = "/pages/p" + std::to_string(i) + ".png";
        server.Route("GET", name,
                     vktest::ServerReply::Bytes(std::string(std::istreambuf_iterator<char>(in), {}), "image/png"));
        return server.HttpUrl() + name;
    }
    void RouteDetail(const std::vector<std::string>& pages) {
        Json::Value body;
        body["status"] = 20;
        Json::Value images(Json::arrayValue);
        for (const std::string& u : pages) {
            Json::Value img;
            img["url"] = u;
            images.append(img);
        }
        body["images"] = images;
        Json::Value reply;
        reply["code"] = 0;
        reply["message"] = "detail ok";
        reply["body"] = body;
        server.Route("GET", kDetailPath, vktest::ServerReply::Json(reply));
    }
};

}  // namespace coursewaretest
