// The courseware manager: its two lists, opening and paging documents on the whiteboard document, the preview's
// frames, uploads by button, drop and retry with their checks and progress, deleting and starting a presentation.
#include "UI/CoursewareMgrWnd.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <utility>

#include "IDoc.h"
#include "IDocNetwork.h"
#include "Manager/ILiveRoomManager.h"
#include "Module/ModuleManager.h"
#include "Service/Thread/ITrd.h"
#include "UI/BitmapWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "Util/Log.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"
#include "win/DragDrop.h"
#include "win/FileDialog.h"

namespace {

const char kTag[] = "coursewaremgr";
constexpr char kLayout[] = "layout:courseware_mgr";

// Controls.
constexpr char kList[] = "courseware_list";
constexpr char kListEts[] = "courseware_list_ets";
constexpr char kRowName[] = "courseware_name";
constexpr char kRowDelete[] = "courseware_delete";
constexpr char kTabList[] = "tab_courseware_list";
constexpr char kTabUpload[] = "tab_upload";
constexpr char kProgress[] = "progress_upload";
constexpr char kUploadPercent[] = "upload_percent";
constexpr char kCanvas[] = "courseware_bmp";
constexpr char kBtnUpload[] = "btn_upload_courseware";
constexpr char kBtnRetry[] = "upload_retry";
constexpr char kBtnStartShow[] = "btn_start_show";
constexpr char kBtnSwitchUpload[] = "btn_switch_upload";
constexpr char kBtnPrev[] = "btn_prev";
constexpr char kBtnNext[] = "btn_next";
constexpr char kPageBg[] = "page_bg";
constexpr char kCurPage[] = "cur_page";
constexpr char kTotalPages[] = "total_pages";

// Texts.
constexpr char kLogOpened[] = "wbss open doc code:%d msg:%s";
constexpr char kTextBusy[] = "正在处理上传，请稍后再试";
constexpr char kTextFull[] = "已达上限，最多可添加10个课件";
constexpr char kTextUploadFailed[] = "上传失败";
constexpr char kTextBadFormat[] = "不支持其他格式文件";
constexpr char kTextMissing[] = "文件不存在";
constexpr char kTextTooLarge[] = "请勿上传大小超过30M的文件";
constexpr char kTextOpenFailed[] = "打开课件失败";
constexpr char kTextUploaded[] = "课件上传成功";
constexpr wchar_t kAskDelete[] = L"确定删除该课件吗？";
constexpr wchar_t kAskTitle[] = L"提示";
// The file dialog's one filter pair (the array's own ending L'\0' closes the list).
constexpr wchar_t kFilter[] = L"课件文件\0*.pdf;*.doc;*.docx;*.ppt;*.pptx\0";
// Lower case and without the dot, as LowerExtension returns them; the same five types as in the
// dialog's filter.
constexpr const char* kAcceptedExtensions[] = {"ppt", "pdf", "doc", "pptx", "docx"};

constexpr int kToastWarning = 1;
constexpr int kToastInfo = 0;
constexpr int kShortToastMs = 1500;
constexpr int kLongToastMs = 2000;
constexpr int kDialogPathChars = 512;
constexpr int kDropPathChars = 1024;
constexpr int64_t kSizeLimit32 = int64_t{1} << 32;

// The frame sinks of the open managers by key. The callback registered with the document holds only the key, so the
// document can find it again to remove it; the sink it resolves to is shared and outlives a late frame.
std::mutex g_sinksMutex;
std::map<uint64_t, std::shared_ptr<CoursewareFrameSink>> g_sinks;
// Keys start at 1, because a frameKey_ of 0 means that no callback is registered.
uint64_t g_nextSinkKey = 1;

// The shared pointer is copied out under the lock, so the sink survives an erase that happens
// right after, and the table is not locked while a frame is copied.
std::shared_ptr<CoursewareFrameSink> FindSink(uint64_t key) {
    std::lock_guard<std::mutex> lock(g_sinksMutex);
    auto it = g_sinks.find(key);
    return it == g_sinks.end() ? nullptr : it->second;
}

// Declared ahead for FrameTarget; the body needs the complete sink class and so follows it.
void DeliverFrame(uint64_t key, int width, int height, void* pixels);

// The callable registered with the document: trivially copyable, so two made from one key are the same target.
struct FrameTarget {
    uint64_t key;
    void operator()(int width, int height, void* pixels) const { DeliverFrame(key, width, height, pixels); }
};

}  // namespace

// The last frame the document delivered, waiting for the UI thread, and the window's token: the UI task draws it
// only while the window lives. Shared between the window and its frame callback.
class CoursewareFrameSink : public std::enable_shared_from_this<CoursewareFrameSink> {
public:
    CoursewareFrameSink(base::WeakToken::Ref alive, ITrd* trd, std::function<void(int, int, const uint8_t*)> draw)
        : alive_(std::move(alive)), trd_(trd), draw_(std::move(draw)) {}

    // Any thread: keeps a copy of the frame and queues one draw for the UI thread.
    void Take(int width, int height, const void* pixels) {
        if (!trd_) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!alive_.IsValid()) return;
            if (pixels && width > 0 && height > 0) {
                const auto* bytes = static_cast<const uint8_t*>(pixels);
                // Four bytes per pixel, copied so that the caller's buffer is not needed after the
                // return: 640 by 480 makes 1,228,800 bytes. The factors are widened first, so the
                // product is not computed in int.
                pixels_.assign(bytes, bytes + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
                width_ = width;
                height_ = height;
            } else {
                pixels_.clear();
                width_ = height_ = 0;
            }
            // One draw is queued at a time. Frames that come before it runs only replace the
            // stored pixels: with three in quick succession, the UI thread draws the third, once.
            if (pending_) return;
            pending_ = true;
        }
        // Posted after the lock is released. The lambda's shared pointer keeps the sink alive
        // until the task has run, even if the window has dropped it by then.
        trd_->Post(
            ITrd::kUiThread, [self = shared_from_this()](void*) { self->Draw(); }, nullptr);
    }

private:
    // UI thread.
    void Draw() {
        std::vector<uint8_t> pixels;
        int width = 0;
        int height = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Cleared under the same lock that takes the pixels, so a frame that comes during the
            // drawing queues a draw of its own.
            pending_ = false;
            // Swapping hands the buffer over without a copy, and the drawing then happens outside
            // the lock, so it does not hold up a thread delivering the next frame.
            pixels.swap(pixels_);
            width = width_;
            height = height_;
        }
        // Checked on the UI thread right before drawing, since StopFrames may have run after the
        // task was queued.
        if (!alive_.IsValid()) return;
        draw_(width, height, pixels.empty() ? nullptr : pixels.data());
    }

    std::mutex mutex_;
    std::vector<uint8_t> pixels_;
    int width_ = 0;
    int height_ = 0;
    bool pending_ = false;
    const base::WeakToken::Ref alive_;
    ITrd* const trd_;
    const std::function<void(int, int, const uint8_t*)> draw_;  // called on the UI thread while alive_ is valid
};

namespace {

void DeliverFrame(uint64_t key, int width, int height, void* pixels) {
    if (std::shared_ptr<CoursewareFrameSink> sink = FindSink(key)) sink->Take(width, height, pixels);
}

// The extension of the path's file name, lower-cased; `hasDot` tells whether the name has a "." at all.
std::string LowerExtension(const std::wstring& path, bool* hasDot) {
    // Cutting at the last separator first keeps a dot in a folder name from counting: "a.b/notes"
    // has none, "x/Deck.PPTX" gives "pptx", and "notes." has a dot but an empty extension.
    const size_t slash = path.find_last_of(L"/\\");
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind(L'.');
    *hasDot = dot != std::wstring::npos;
    if (!*hasDot) return {};
    std::string ext = base::WideToUtf8(name.substr(dot + 1));
    // tolower needs a value that fits an unsigned char; a UTF-8 byte above 127 could be negative
    // as a plain char.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

}  // namespace

// self_ points at the window but does not own it, as its deleter does nothing. It serves as a sign
// of life: weak copies expire once self_ is reset, and a locked one does not keep the window
// alive. The adapters get their row fillers and click handlers here, before OnInitDialog attaches
// them to the list views.
CoursewareMgrWnd::CoursewareMgrWnd()
    : RoomWnd(kLayout),
      mainAdapter_(std::make_shared<Adapter>()),
      etsAdapter_(std::make_shared<Adapter>()),
      self_(this, [](CoursewareMgrWnd*) {}) {
    mainAdapter_->SetRowFiller([](int, WbssDocInfo* row, toolkit::SWindow* view) {
        if (toolkit::SWindow* name = view->FindChildByName(std::string(kRowName))) {
            name->SetWindowText(base::Utf8ToWide(row->name));
        }
        if (toolkit::SWindow* del = view->FindChildByName(std::string(kRowDelete))) {
            // Only the selected row offers deletion. The state is set on every fill, so a view
            // filled for another row does not keep the old one.
            del->SetVisible(row->selected == 1, true);
            del->SetUserData(reinterpret_cast<uintptr_t>(row));
        }
    });
    etsAdapter_->SetRowFiller([](int, WbssDocInfo* row, toolkit::SWindow* view) {
        if (toolkit::SWindow* name = view->FindChildByName(std::string(kRowName))) {
            name->SetWindowText(base::Utf8ToWide(row->name));
        }
    });
    mainAdapter_->ItemClickEvent += [this](WbssDocInfo* row) { OnRowClick(row); };
    etsAdapter_->ItemClickEvent += [this](WbssDocInfo* row) { OnRowClick(row); };
}

CoursewareMgrWnd::~CoursewareMgrWnd() {
    // After WM_DESTROY this second call returns at once, as frameKey_ is then 0.
    StopFrames();
    if (currentDoc_) currentDoc_->Release();
}

bool CoursewareMgrWnd::OnInitDialog(win::HWND, win::LPARAM) {
    doc_ = VKLiveWbss::IDoc::GetInstance();
    // A manager that is already set is kept; otherwise the live room's courseware is used.
    if (ILiveRoomManager* room = mgr_ ? nullptr : Get<ILiveRoomManager>()) mgr_ = &room->Courseware();
    list_ = FindCtl<toolkit::SListView>(kList);
    listEts_ = FindCtl<toolkit::SListView>(kListEts);
    if (list_) list_->SetAdapter(mainAdapter_);
    if (listEts_) listEts_->SetAdapter(etsAdapter_);

    // Files may be dropped, also from programs of other integrity levels.
    win::DragAcceptFiles(GetHwnd(), 1);
    // The filter is changed for the whole process. WM_COPYGLOBALDATA carries the dropped file data
    // between processes, so letting WM_DROPFILES through alone would not be enough.
    for (win::UINT msg : {win::WM_DROPFILES, win::WM_COPYDATA, win::WM_COPYGLOBALDATA}) {
        win::ChangeWindowMessageFilter(msg, win::MSGFLT_ADD);
    }

    canvas_ = FindCtl<BitmapWnd>(kCanvas);
    tabList_ = FindCtl<toolkit::STabCtrl>(kTabList);
    tabUpload_ = FindCtl<toolkit::STabCtrl>(kTabUpload);
    progress_ = FindCtl<toolkit::SProgress>(kProgress);
    uploadPercent_ = FindChildByName(kUploadPercent);
    btnStartShow_ = FindChildByName(kBtnStartShow);
    btnSwitchUpload_ = FindChildByName(kBtnSwitchUpload);
    btnPrev_ = FindChildByName(kBtnPrev);
    btnNext_ = FindChildByName(kBtnNext);
    pageBg_ = FindChildByName(kPageBg);
    curPage_ = FindChildByName(kCurPage);
    totalPages_ = FindChildByName(kTotalPages);
    if (canvas_) canvas_->Init(false, false, 1, 1);
    if (btnStartShow_) btnStartShow_->EnableWindow(startShowEnabled_, true);
    SetUploadState(kUploadIdle);
    ShowNav(false);

    // The document's frames: a frame with pixels is drawn, an empty one clears the canvas.
    frames_ = std::make_shared<CoursewareFrameSink>(
        alive_.Token(), Get<ITrd>(),
        [this](int width, int height, const uint8_t* pixels) { DrawFrame(width, height, pixels); });
    {
        // The sink enters the table before the callback is registered, so that the very first
        // frame already finds it.
        std::lock_guard<std::mutex> lock(g_sinksMutex);
        frameKey_ = g_nextSinkKey++;
        g_sinks[frameKey_] = frames_;
    }
    if (doc_) doc_->AddFrameCallback(FrameTarget{frameKey_});
    // The size the window was made with reached WM_SIZE before the document was known: the preview's view size.
    SetDocViewSize();
    return true;
}

void CoursewareMgrWnd::SetDocViewSize() {
    if (!doc_ || !canvas_) return;
    const toolkit::CRect rc = canvas_->GetWindowRect();
    doc_->SetViewSize(rc.Width(), rc.Height());
}

WbssFrameCallback CoursewareMgrWnd::GetFrameCallback() const { return FrameTarget{frameKey_}; }

// Undoes the registration from the outside in: the document stops calling, the key no longer
// resolves, and last the token turns queued draws away. The key is zeroed, so a repeated call
// returns at the first line.
void CoursewareMgrWnd::StopFrames() {
    if (frameKey_ == 0) return;
    if (doc_) doc_->RemoveFrameCallback(FrameTarget{frameKey_});
    {
        std::lock_guard<std::mutex> lock(g_sinksMutex);
        g_sinks.erase(frameKey_);
    }
    frameKey_ = 0;
    // Frames already past the table are dropped on the UI thread.
    alive_.Invalidate();
    frames_.reset();
}

void CoursewareMgrWnd::DrawFrame(int width, int height, const uint8_t* pixels) {
    if (!canvas_) return;
    if (!pixels || width <= 0 || height <= 0) {
        canvas_->Clear(BitmapWnd::kBackground);
        canvas_->Invalidate();
        return;
    }
    // The source bitmap must have the frame's size before the bits are drawn, as DrawBits gets no
    // dimensions; it is resized only on a change.
    if (canvas_->GetSrcWidth() != width || canvas_->GetSrcHeight() != height) canvas_->ResizeSrc(width, height);
    canvas_->DrawBits(pixels);
}

bool CoursewareMgrWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                            win::LRESULT& result) {
    switch (msg) {
        case win::WM_DROPFILES:
            OnDropFiles(wp);
            result = 0;
            return true;
        case win::WM_DESTROY:
            // No frame may reach the canvas once its controls are gone; completions find the window gone.
            StopFrames();
            win::DragAcceptFiles(hwnd, 0);
            self_.reset();
            break;
        case win::WM_SIZE: {
            // The base handles the message first, so that SetDocViewSize reads the canvas
            // rectangle after any new layout.
            const bool handled = RoomWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
            SetDocViewSize();
            return handled;
        }
        default:
            break;
    }
    return RoomWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

// ---- Lists and documents ----

int CoursewareMgrWnd::GetDocCount(int listTab) const {
    return (listTab == kEtsTab ? etsAdapter_ : mainAdapter_)->getCount();
}

WbssDocInfo* CoursewareMgrWnd::GetDoc(int listTab, int index) const {
    return (listTab == kEtsTab ? etsAdapter_ : mainAdapter_)->GetItem(index);
}

// Replaces the rows of one list. The old marks are cleared and the first row is marked before the
// adapter gets the data, so that the row filler sees the right selection. An empty list blocks
// input on the canvas and hides the page buttons.
void CoursewareMgrWnd::SetDocList(const std::vector<WbssDocInfo*>& docs, int listTab) {
    // The id that OnDelete blocks is needed just until a new list arrives.
    deletedDocId_.clear();
    if (btnStartShow_) btnStartShow_->SetVisible(!docs.empty(), true);
    for (WbssDocInfo* row : docs) {
        if (row) row->selected = 0;
    }
    if (!docs.empty() && docs.front()) {
        currentIndex_ = 0;
        docs.front()->selected = 1;
    } else {
        currentIndex_ = -1;
    }
    Adapter* adapter = listTab == kEtsTab ? etsAdapter_.get() : mainAdapter_.get();
    adapter->SetData(docs);
    if (adapter->getCount() == 0) {
        if (canvas_) canvas_->EnableInput(false);
        ShowNav(false);
        return;
    }
    // Data for the tab that is not shown is only stored; it must not change the preview.
    if (listTab != listTab_) return;
    if (toolkit::SListView* view = listTab == kEtsTab ? listEts_ : list_) view->SetSel(0);
    // OpenRow leaves the preview alone when the first row's document is already the current one.
    OpenRow(adapter->GetItem(0));
}

void CoursewareMgrWnd::OnRowClick(WbssDocInfo* row) {
    // The click on a row's delete button also reaches its row: a deleted document is not opened again.
    if (!deletedDocId_.empty() && row->docId == deletedDocId_) return;
    Adapter* adapter = ShownAdapter();
    int index = -1;
    for (int i = 0; i < adapter->getCount(); ++i) {
        WbssDocInfo* r = adapter->GetItem(i);
        r->selected = 0;
        if (r == row) index = i;
    }
    if (index < 0) return;  // a row of the list not shown
    row->selected = 1;
    currentIndex_ = index;
    // The marks are changed before the refresh, because the row filler decides from them which
    // delete button is visible.
    adapter->Refresh();
    if (toolkit::SListView* view = listTab_ == kEtsTab ? listEts_ : list_) view->SetSel(currentIndex_);
    OpenRow(row);
}

void CoursewareMgrWnd::OpenRow(WbssDocInfo* row) {
    if (!row || !doc_) return;
    if (currentDoc_ && currentDoc_->docId == row->docId) return;  // already shown
    // The old document is closed before the new one opens, but currentDoc_ goes on naming it until
    // OnOpened reports the result.
    if (currentDoc_) doc_->Close();
    OpenDoc(row);
}

void CoursewareMgrWnd::OpenDoc(WbssDocInfo* row) {
    row->AddRef();
    // All copies of held share one reference on the row, released when the last copy is gone, so
    // the row outlives a list that is replaced during the opening.
    std::shared_ptr<WbssDocInfo> held(row, [](WbssDocInfo* r) { r->Release(); });
    std::weak_ptr<CoursewareMgrWnd> weak = self_;
    ITrd* trd = Get<ITrd>();
    // The completion may come on a library thread, and after the window closed.
    doc_->OpenDocById(row->docId, shareMode_, [weak, held, trd](int code, std::string message) {
        VKLOG_INFO(kTag, kLogOpened, code, message.c_str());
        // This is only an early way out. The check that counts is the lock in the posted task,
        // since the window may close between the two.
        if (weak.expired() || !trd) return;
        trd->Post(
            ITrd::kUiThread,
            [weak, held, code, message](void*) {
                if (std::shared_ptr<CoursewareMgrWnd> wnd = weak.lock()) wnd->OnOpened(held.get(), code, message);
            },
            nullptr);
    });
}

// Runs on the UI thread with the result. A failure leaves no current document, because OpenRow has
// closed the previous one; a new click on the same row then tries again.
void CoursewareMgrWnd::OnOpened(WbssDocInfo* row, int code, const std::string& message) {
    if (code == 0) {
        if (canvas_) canvas_->EnableInput(true);
        doc_->Render();
        SetCurrentDoc(row);
        return;
    }
    PopupTip::Show(message.empty() ? std::string(kTextOpenFailed) : message, kToastWarning, kShortToastMs, nullptr);
    if (canvas_) canvas_->EnableInput(false);
    SetCurrentDoc(nullptr);
}

void CoursewareMgrWnd::SetCurrentDoc(WbssDocInfo* doc) {
    // Taken before the old reference is given back, so that setting the document that is already
    // current cannot free it in between.
    if (doc) doc->AddRef();
    if (currentDoc_) currentDoc_->Release();
    currentDoc_ = doc;
    if (!doc) {
        ShowNav(false);
        return;
    }
    ShowNav(true);
    UpdatePageLabel();
}

void CoursewareMgrWnd::ShowNav(bool show) {
    if (navShown_ == show) return;
    navShown_ = show;
    for (toolkit::SWindow* ctl : {btnPrev_, btnNext_, pageBg_}) {
        if (ctl) ctl->SetVisible(show, true);
    }
}

void CoursewareMgrWnd::UpdatePageLabel() {
    if (!currentDoc_ || !doc_) return;
    // The document counts pages from 0, the labels from 1: index 0 of 12 shows 1 and 12 with the
    // previous button disabled, index 11 shows 12 with the next button disabled.
    const int current = doc_->CurrentIndex() + 1;
    const int total = doc_->PageCount();
    if (curPage_) curPage_->SetWindowText(base::Utf8ToWide(base::StrFormat("%d", current)));
    if (totalPages_) totalPages_->SetWindowText(base::Utf8ToWide(base::StrFormat("%d", total)));
    if (btnNext_) btnNext_->EnableWindow(current != total, true);
    if (btnPrev_) btnPrev_->EnableWindow(current != 1, true);
}

void CoursewareMgrWnd::OnPage(bool next) {
    if (!doc_) return;
    if (next) {
        doc_->Next();
    } else {
        doc_->Prev();
    }
    UpdatePageLabel();
}

void CoursewareMgrWnd::EnableStartShow(bool enable) {
    // Remembered even before the button is known; OnInitDialog applies the stored value.
    startShowEnabled_ = enable;
    if (btnStartShow_) btnStartShow_->EnableWindow(enable, true);
}

bool CoursewareMgrWnd::IsStartShowEnabled() const { return startShowEnabled_; }

// The stored tab also steers other methods: SetDocList opens a first row just for the shown list,
// and HandleDrop ignores files while the kEtsTab list is shown.
void CoursewareMgrWnd::SetListTab(int tab) {
    listTab_ = tab;
    if (tabList_) tabList_->SetCurSel(tab == kEtsTab ? 1 : 0);
    if (btnSwitchUpload_) btnSwitchUpload_->SetVisible(tab == kEtsTab, true);
}

void CoursewareMgrWnd::OnSwitchUpload() {
    listTab_ = 0;
    if (tabList_) tabList_->SetCurSel(0);
    if (list_) list_->SetSel(0);
    if (btnSwitchUpload_) btnSwitchUpload_->SetVisible(false, true);
    const bool rows = mainAdapter_->getCount() > 0;
    if (rows) {
        mainAdapter_->Refresh();
        // OpenRow closes a document opened from the other list first, and does nothing if this
        // row's document is already current.
        OpenRow(mainAdapter_->GetItem(0));
    } else {
        if (canvas_) canvas_->Clear(BitmapWnd::kBackground);
        SetCurrentDoc(nullptr);
    }
    if (btnStartShow_) btnStartShow_->SetVisible(rows, true);
}

void CoursewareMgrWnd::OnDelete(WbssDocInfo* row) {
    if (!row) return;
    // The box runs a modal loop: the row and the window may go meanwhile.
    row->AddRef();
    std::shared_ptr<WbssDocInfo> held(row, [](WbssDocInfo* r) { r->Release(); });
    std::weak_ptr<CoursewareMgrWnd> weak = self_;
    const int answer = MyMsgBox::Show(GetHwnd(), kAskDelete, kAskTitle, 1);
    // Only the answer 1 goes on. The window is tested before any member is used, since it may have
    // closed during the box.
    if (answer != 1 || weak.expired()) return;
    // The document shown is closed before its file goes; nothing is shown until a row is opened again.
    if (doc_) doc_->Close();
    SetCurrentDoc(nullptr);
    deletedDocId_ = held->docId;
    if (mgr_) mgr_->DeleteCoursewareFromList(held->docId);
}

void CoursewareMgrWnd::OnStartShow() {
    if (!currentDoc_) return;
    const std::string docId = currentDoc_->docId;
    // Posted, not sent: the message is handled after this method has returned, so the window's
    // members can still be used below.
    PostMessage(win::WM_CLOSE, 1, 0);
    if (doc_) doc_->Close();
    if (mgr_) mgr_->ShareDoc(docId);
}

void CoursewareMgrWnd::Close() {
    if (currentDoc_ && doc_) doc_->Close();
    // Expires the weak copies now, so an opening that completes later is ignored even before the
    // window is destroyed.
    self_.reset();
    RoomWnd::Close();
}

// ---- Uploads ----

void CoursewareMgrWnd::Toast(const char* text, int kind, int ms, bool owned) {
    PopupTip::Show(std::string(text), kind, ms, owned ? GetHwnd() : nullptr);
}

void CoursewareMgrWnd::OnUploadButton() {
    VKLiveWbss::IDocNetwork* network = doc_ ? doc_->GetNetwork() : nullptr;
    // uploading_ covers the uploads this window follows; the network's own answer also catches one
    // it has not been told about.
    if (uploading_ || (network && network->IsUploading())) {
        Toast(kTextBusy, kToastWarning, kShortToastMs, true);
        return;
    }
    if (mainAdapter_->getCount() >= kMaxDocs) {
        Toast(kTextFull, kToastWarning, kShortToastMs, true);
        return;
    }
    wchar_t path[kDialogPathChars] = {};
    win::OPENFILENAMEW ofn;
    ofn.hwndOwner = GetHwnd();
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = kDialogPathChars;
    ofn.Flags = win::OFN_EXPLORER | win::OFN_FILEMUSTEXIST | win::OFN_PATHMUSTEXIST | win::OFN_NOCHANGEDIR;
    // The chooser may run a modal loop in which the window closes.
    std::weak_ptr<CoursewareMgrWnd> weak = self_;
    if (!win::GetOpenFileNameW(&ofn) || weak.expired()) return;
    const std::wstring chosen = path;
    if (!CheckFile(chosen)) return;
    StartUpload(chosen);
}

void CoursewareMgrWnd::OnDropFiles(win::WPARAM wp) {
    auto drop = reinterpret_cast<win::HDROP>(wp);
    std::vector<std::wstring> paths;
    // With this index DragQueryFileW returns the number of files instead of a path.
    const win::UINT count = win::DragQueryFileW(drop, win::kDragQueryCount, nullptr, 0);
    for (win::UINT i = 0; i < count; ++i) {
        wchar_t path[kDropPathChars] = {};
        win::DragQueryFileW(drop, i, path, kDropPathChars);
        paths.emplace_back(path);
    }
    HandleDrop(paths);
    // Frees the drop handle; the paths were copied out before.
    win::DragFinish(drop);
}

void CoursewareMgrWnd::HandleDrop(const std::vector<std::wstring>& paths) {
    if (listTab_ == kEtsTab) return;
    if (uploading_) {
        Toast(kTextBusy, kToastWarning, kShortToastMs, true);
        return;
    }
    if (mainAdapter_->getCount() >= kMaxDocs) {
        Toast(kTextFull, kToastWarning, kShortToastMs, true);
        return;
    }
    // Several files are refused as a whole: a drop of two starts neither. The loop below therefore
    // sees one path at most.
    if (paths.size() > 1) {
        Toast(kTextUploadFailed, kToastWarning, kShortToastMs, true);
        return;
    }
    for (const std::wstring& path : paths) {
        bool hasDot = false;
        const std::string ext = LowerExtension(path, &hasDot);
        // A name without a dot, as many folders have, is passed over without a tip.
        if (!hasDot) continue;
        const bool accepted = std::any_of(std::begin(kAcceptedExtensions), std::end(kAcceptedExtensions),
                                          [&](const char* e) { return ext == e; });
        if (!accepted) {
            Toast(kTextBadFormat, kToastWarning, kShortToastMs, true);
            continue;
        }
        if (!CheckFile(path)) continue;
        StartUpload(path);
    }
}

bool CoursewareMgrWnd::CheckFile(const std::wstring& path) {
    struct stat st = {};
    if (::stat(base::WideToUtf8(path).c_str(), &st) != 0) {
        Toast(kTextMissing, kToastWarning, kLongToastMs, true);
        return false;
    }
    const int64_t size = st.st_size;
    // A file of exactly kMaxUploadBytes passes and one byte more does not; a size of 0 is refused
    // with the same tip.
    if (size <= 0 || size >= kSizeLimit32 || size > kMaxUploadBytes) {
        Toast(kTextTooLarge, kToastWarning, kLongToastMs, true);
        return false;
    }
    return true;
}

// The upload button and a drop both end here after their checks. State and flags are set before
// the service starts, so that progress reported from within the call is not overwritten
// afterwards. The path is kept for OnRetry.
void CoursewareMgrWnd::StartUpload(const std::wstring& path) {
    if (uploadPercent_) uploadPercent_->SetWindowText(base::Utf8ToWide(base::StrFormat("%d%%", 0)));
    SetUploadState(kUploading);
    uploading_ = true;
    finishShown_ = false;
    lastUploadPath_ = path;
    if (mgr_) mgr_->StartUploadCourseware(path);
}

void CoursewareMgrWnd::OnRetry() {
    struct stat st = {};
    // Nothing happens when no upload was started before or its file has gone since.
    if (lastUploadPath_.empty() || ::stat(base::WideToUtf8(lastUploadPath_).c_str(), &st) != 0) return;
    SetUploadState(kUploading);
    uploading_ = true;
    if (mgr_) mgr_->StartUploadCourseware(lastUploadPath_);
}

// Takes the reported progress: below 0 is a failure, 0 changes nothing but finishShown_, 1 to 99
// moves the bar, and 100 or more ends the upload.
void CoursewareMgrWnd::SetUploadProgress(int percent, bool showTip) {
    if (percent < 0) {
        uploading_ = false;
        finishShown_ = false;
        SetUploadState(kUploadFailed);
        return;
    }
    if (percent < 100) finishShown_ = false;
    if (percent == 0 || !progress_) return;
    uploading_ = true;
    SetUploadState(kUploading);
    progress_->SetValue(percent);
    if (uploadPercent_) uploadPercent_->SetWindowText(base::Utf8ToWide(base::StrFormat("%d%%", percent)));
    if (percent < 100) return;
    // The service reports 100 for the last bytes sent and again when the file is listed: one tip per upload.
    if (showTip && !finishShown_) Toast(kTextUploaded, kToastInfo, kLongToastMs, true);
    // Set only by a report that may show the tip: 100 without showTip, then 100 with it, gives one
    // tip at the second, and a further 100 gives none until a value below 100 resets the flag.
    finishShown_ = finishShown_ || showTip;
    SetUploadState(kUploadIdle);
    uploading_ = false;
}

// The tab control is visible except when idle, with page 1 for a failure and page 0 otherwise;
// going idle also empties the bar for the next upload. A state equal to the current one returns
// early, so repeated progress reports do not set the same page and visibility again.
void CoursewareMgrWnd::SetUploadState(int state) {
    if (state == uploadState_) return;
    uploadState_ = state;
    const bool shown = state != kUploadIdle;
    if (tabUpload_) tabUpload_->SetCurSel(state == kUploadFailed ? 1 : 0);
    if (state == kUploadIdle && progress_) progress_->SetValue(0);
    if (progress_) progress_->SetVisible(shown, true);
    if (tabUpload_) tabUpload_->SetVisible(shown, true);
}

// ---- Events ----

bool CoursewareMgrWnd::OnCommand(const std::string& name, toolkit::SWindow*) {
    // The comma runs the handler and then yields true, so the command counts as handled even if
    // the handler did nothing.
    if (name == kBtnUpload) return OnUploadButton(), true;
    if (name == kBtnRetry) return OnRetry(), true;
    if (name == kBtnStartShow) return OnStartShow(), true;
    if (name == kBtnSwitchUpload) return OnSwitchUpload(), true;
    if (name == kBtnPrev) return OnPage(false), true;
    if (name == kBtnNext) return OnPage(true), true;
    return false;
}

bool CoursewareMgrWnd::_HandleEvent(toolkit::EventArgs* evt) {
    // Events from controls inside a list row arrive wrapped: pOrgEvt is the control's own event
    // and pPanel the row, whose index finds the document.
    if (evt->GetID() == toolkit::EVT_OFPANEL) {
        auto* panelEvt = static_cast<toolkit::EventOfPanel*>(evt);
        auto* panel = dynamic_cast<toolkit::SItemPanel*>(panelEvt->pPanel);
        const toolkit::EventArgs* org = panelEvt->pOrgEvt;
        if (panel && org && org->GetID() == toolkit::EVT_CMD && org->nameFrom == kRowDelete) {
            // The main list is the right source, because its row filler is the one that manages
            // the delete button.
            OnDelete(mainAdapter_->GetItem(panel->GetItemIndex()));
            return true;
        }
    }
    return RoomWnd::_HandleEvent(evt);
}
