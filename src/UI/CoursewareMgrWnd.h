// The courseware manager ("layout:courseware_mgr"): the presenter's courseware files with delete buttons, upload by
// button or by dropping a file with an upload progress line, a second list of courseware of another source, the
// chosen document's pages previewed on a canvas with page navigation, and the start of a presentation. It opens,
// pages and renders documents on the whiteboard document itself and asks the controller to upload, delete and share.
// One per program in the window registry.
//
// The document's completions and frames arrive on the whiteboard library's threads: completions are posted to the UI
// thread and act only while the window lives; frames are copied into a buffer the window shares with its frame
// callback and drawn on the UI thread while the window lives, so a frame that arrives after the window closed (the
// library calls callbacks from a copied list outside its lock) touches nothing that is gone.
//
// Threads: UI thread only, except the frame callback (any thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "UI/ItemDataProvider.h"
#include "UI/RoomWnd.h"
#include "UI/View/WbssDocInfo.h"
#include "WbssCallbacks.h"
#include "base/WeakToken.h"

class BitmapWnd;
class CoursewareFrameSink;
class IRoomCourseware;
namespace toolkit {
class SListView;
class SProgress;
class STabCtrl;
}  // namespace toolkit
namespace VKLiveWbss {
class IDoc;
}

class CoursewareMgrWnd : public RoomWnd {
public:
    // Limits of an upload: rows of the own list, and the file size (1 to kMaxUploadBytes bytes).
    static constexpr int kMaxDocs = 10;
    static constexpr int64_t kMaxUploadBytes = 31'457'279;
    // The second list's tab (SetDocList, SetListTab).
    static constexpr int kEtsTab = 2;
    // Upload states shown under the list.
    static constexpr int kUploadIdle = 0;
    static constexpr int kUploading = 1;
    static constexpr int kUploadFailed = 2;

    CoursewareMgrWnd();
    ~CoursewareMgrWnd() override;

    // Owned by and centred on the main window; hidden.
    static CoursewareMgrWnd* CreateWnd() { return MakeRoomWnd<CoursewareMgrWnd>(); }

    // The rows of the own list (tab other than kEtsTab) or of the second list (kEtsTab); the window takes a
    // reference on each. The first row becomes the chosen one and, on the list shown, is opened.
    void SetDocList(const std::vector<WbssDocInfo*>& docs, int listTab);
    // The upload's progress: below 0 failed, 1..99 running, 100 done (with the success toast when `showTip`).
    void SetUploadProgress(int percent, bool showTip);
    // The document shown (null: none; the navigation hides). The window keeps a reference on it.
    void SetCurrentDoc(WbssDocInfo* doc);
    // Whether the user may start showing a document now (the presenter or an assistant).
    void EnableStartShow(bool enable);
    bool IsStartShowEnabled() const;
    // Push-stream demonstration (true) or picture sharing: handed to the document when it opens one.
    void SetShareMode(bool pushStream) { shareMode_ = pushStream; }
    // Shows the second list for kEtsTab, else the own list.
    void SetListTab(int tab);
    // Closes the document shown, activates the owner and closes the window.
    void Close() override;

    // The courseware feature asked to upload, delete and share (the room controller's by default).
    void SetController(IRoomCourseware* mgr) { mgr_ = mgr; }

    // ---- State for tests ----
    int GetUploadState() const { return uploadState_; }
    bool IsUploading() const { return uploading_; }
    WbssDocInfo* GetCurrentDoc() const { return currentDoc_; }
    int GetCurrentIndex() const { return currentIndex_; }
    int GetListTab() const { return listTab_; }
    bool GetShareMode() const { return shareMode_; }
    int GetDocCount(int listTab) const;
    WbssDocInfo* GetDoc(int listTab, int index) const;
    // The frame callback the window registered with the document.
    WbssFrameCallback GetFrameCallback() const;

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool OnCommand(const std::string& name, toolkit::SWindow* sender) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    using Adapter = ItemDataProvider<WbssDocInfo>;

    Adapter* ShownAdapter() const { return listTab_ == kEtsTab ? etsAdapter_.get() : mainAdapter_.get(); }
    void OnRowClick(WbssDocInfo* row);
    void OpenRow(WbssDocInfo* row);
    void OpenDoc(WbssDocInfo* row);
    void OnOpened(WbssDocInfo* row, int code, const std::string& message);
    void OnDelete(WbssDocInfo* row);
    void OnUploadButton();
    void OnDropFiles(win::WPARAM drop);
    void HandleDrop(const std::vector<std::wstring>& paths);
    // The size check of a file to upload; shows its refusal.
    bool CheckFile(const std::wstring& path);
    void StartUpload(const std::wstring& path);
    void OnRetry();
    void OnStartShow();
    void OnSwitchUpload();
    void OnPage(bool next);
    void UpdatePageLabel();
    void SetUploadState(int state);
    void ShowNav(bool show);
    void Toast(const char* text, int kind, int ms, bool owned);
    // Draws a frame (UI thread); no pixels: clears the canvas.
    void DrawFrame(int width, int height, const uint8_t* pixels);
    void StopFrames();
    // The document renders pages at the preview canvas's size.
    void SetDocViewSize();

    VKLiveWbss::IDoc* doc_ = nullptr;
    IRoomCourseware* mgr_ = nullptr;
    std::shared_ptr<Adapter> mainAdapter_;
    std::shared_ptr<Adapter> etsAdapter_;
    bool uploading_ = false;
    bool finishShown_ = false;           // the running upload's "uploaded" tip is out
    int uploadState_ = -1;               // differs from every state, so the first one applies
    bool navShown_ = true;               // "shown", so the first hide applies
    WbssDocInfo* currentDoc_ = nullptr;  // a reference is held
    int currentIndex_ = -1;
    bool shareMode_ = false;
    int listTab_ = 0;
    std::wstring lastUploadPath_;
    std::string deletedDocId_;  // deleted here, until the controller's next list
    bool startShowEnabled_ = false;

    BitmapWnd* canvas_ = nullptr;
    toolkit::SListView* list_ = nullptr;
    toolkit::SListView* listEts_ = nullptr;
    toolkit::STabCtrl* tabList_ = nullptr;
    toolkit::STabCtrl* tabUpload_ = nullptr;
    toolkit::SProgress* progress_ = nullptr;
    toolkit::SWindow* uploadPercent_ = nullptr;
    toolkit::SWindow* btnStartShow_ = nullptr;
    toolkit::SWindow* btnSwitchUpload_ = nullptr;
    toolkit::SWindow* btnPrev_ = nullptr;
    toolkit::SWindow* btnNext_ = nullptr;
    toolkit::SWindow* pageBg_ = nullptr;
    toolkit::SWindow* curPage_ = nullptr;
    toolkit::SWindow* totalPages_ = nullptr;

    // Completions hold weak pointers to it; it owns nothing (empty deleter) and is reset when the window closes.
    std::shared_ptr<CoursewareMgrWnd> self_;
    // The frames' buffer, shared with the frame callback, and the callback's key.
    std::shared_ptr<CoursewareFrameSink> frames_;
    uint64_t frameKey_ = 0;
    base::WeakToken alive_;
};
