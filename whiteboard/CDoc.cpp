// The whiteboard document: opening, paging, rendering and delivering frames, tools and the drawings' save file.
#include "CDoc.h"

#include <algorithm>
#include <filesystem>

#include "ByteReader.h"
#include "ByteWriter.h"
#include "CBoardPage.h"
#include "CShape.h"
#include "CText.h"
#include "DocFileServiceFactory.h"
#include "FramesThread.h"
#include "HttpClient.h"
#include "ShapeProcess.h"
#include "ShapeProcess_Laser.h"
#include "ShapeProcess_Line.h"
#include "ShapeProcess_MarkLine.h"
#include "ShapeProcess_Text.h"
#include "ShapeProcess_TowPoint.h"
#include "WbssFont.h"
#include "WbssLimits.h"
#include "WbssUtil.h"
#include "base/FileIo.h"
#include "base/PathSanitizer.h"
#include "gdi/Gdiplus.h"
#include "win/LibraryUnload.h"

namespace VKLiveWbss {

namespace {

// Opens a courseware document or a blank board, moves between its pages, and turns mouse, text and
// undo actions into rendered frames and saved drawings. An open request finds or fetches a record,
// builds one page object per picture path, restores the saved drawings and then goes to page 0.
// State changes happen under the document mutex in the *Locked steps, which leave frame callbacks
// to their callers; the public methods render, notify and save after letting the mutex go. Init
// has to come before any open, and closing must point the current page at the placeholder before
// the pages are destroyed.
const char kNotFound[] = "找不到课件";
const char kTranscodeFailed[] = "此课件转码失败，请删除后重新上传！";
const char kTranscoding[] = "此课件正在转码中，请稍后再试!";
const char kAlreadyOpen[] = "课件已打开！";
const char kOpenNotFound[] = "找不到课件！";
const char kNoPages[] = "打开失败，课件页数为空！";
const char kZeroPages[] = "课件页数为0，请重新上传课件！";
const char kSaveFileName[] = "serialize.dat";
const char kMagic[] = "WBSS";

// A record in state 3 opens straight from its page paths; state 2 means a download is already
// running, so OnDetail does not start another one.
constexpr int kLoadStateOnDisk = 3;
constexpr int kLoadStateDownloading = 2;
constexpr int kStatusTranscoding = 10;
constexpr int kStatusFailed = 30;
constexpr int kReportPageDone = 2;
// Must stay equal to the key of the text tool in MakeTools, because AddText compares it with the
// selected tool number.
constexpr int kTextTool = 6;
// The type id that shapes of this kind report; WritePage and ReadShapeList both skip it, so the
// two must agree on it.
constexpr int kLaserType = 3;

// An empty callback is allowed: the caller then gets no answer, and the open itself goes on as
// usual.
void Answer(const WbssResultCallback& done, int code, const std::string& message) {
    if (done) done(code, message);
}

}  // namespace

// The static initialiser runs once, even when several threads make the first call together. The
// document is built without a file service because the service factory needs the finished document
// as its argument.
IDoc* IDoc::GetInstance() {
    static CDoc* doc = [] {
        auto* d = new CDoc(FramesThread::Instance());  // lives until the process ends, or the library is unloaded
        d->SetFileService(MakeDocFileService(*d));
        // Runs before the unload steps of the render worker and the HTTP client, which were registered first: the
        // transfers in flight end, so the file service's completions come in and it goes idle; then the document.
        win::OnLibraryUnload([d] {
            // Deleting the document waits for the file service to go idle, so the requests are
            // stopped first to let that wait end.
            Http::HttpClient::StopRequests();
            delete d;
        });
        return d;
    }();
    return doc;
}

// GDI+ has to be running before pages, pens or images are used, so it is started here. The token
// is kept only when the start succeeds; 0 therefore marks a failed start.
CDoc::CDoc(std::unique_ptr<IDocFileService> service, FramesThread& worker)
    : boardRecord_(std::make_unique<WbssDocData>()), service_(std::move(service)), worker_(worker) {
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok) gdiplusToken_ = token;
    WhiteboardFontFamily();
    currentPage_ = nullptr;
}

CDoc::CDoc(FramesThread& worker) : CDoc(nullptr, worker) {}

CDoc::~CDoc() {
    // Waits without holding the mutex: the service's completions take it in OnDetail and
    // OnPageDownloaded, so waiting under it would deadlock. The completions also hold a bare
    // pointer to this document.
    if (service_) service_->WaitIdle();
    // Renders posted by PostRender capture this document and lock its mutex, so the worker is
    // stopped and drained before the mutex is taken and the pages go away.
    worker_.Stop();
    worker_.WaitIdle();
    Lock lock(mutex_);
    // Presses are ended while the pages still exist, since ResetTools handed the tools a pointer
    // to the current page.
    for (auto& [number, tool] : tools_) tool->EndPress();
    tools_.clear();
    pages_.clear();
}

void CDoc::SetFileService(std::unique_ptr<IDocFileService> service) {
    Lock lock(mutex_);
    service_ = std::move(service);
}

IDocNetwork* CDoc::GetNetwork() { return service_.get(); }

// Takes ownership and returns the same pointer, or null for null, which lets callers filter out
// null records in one test. Each record may be handed over only once; a second call with the same
// pointer would give it two owners. The caller holds the mutex.
WbssDocData* CDoc::TakeRecord(WbssDocData* record) {
    if (!record) return nullptr;
    ownedRecords_.emplace_back(record);
    return record;
}

// Linear search that skips null entries and returns the first match, so with duplicate ids the
// earlier record wins.
WbssDocData* CDoc::FindIn(const std::vector<WbssDocData*>& list, const std::string& id) {
    for (WbssDocData* r : list)
        if (r && r->id == id) return r;
    return nullptr;
}

bool CDoc::IsInitialized() {
    Lock lock(mutex_);
    return initialised_;
}

// The keys are the numbers SetTool accepts and OnMouse looks up. New tools know no page until
// ResetTools gives them one, which Init does right after this.
void CDoc::MakeTools() {
    tools_.clear();
    tools_[0] = std::make_unique<ShapeProcess>(this);
    tools_[1] = std::make_unique<ShapeProcess_Line>(this);
    tools_[2] = std::make_unique<ShapeProcess_MarkLine>(this);
    tools_[3] = std::make_unique<ShapeProcess_Laser>(this);
    tools_[4] = std::make_unique<ShapeProcess_Circle>(this);
    tools_[5] = std::make_unique<ShapeProcess_Rect>(this);
    tools_[6] = std::make_unique<ShapeProcess_Text>(this);
    tools_[7] = std::make_unique<ShapeProcess_Arrow>(this);
}

// Takes ownership of the records in either case. The first call makes the tools, the folder and
// the list; a repeated call changes none of these and still answers true, until Uninit allows a
// fresh start.
bool CDoc::Init(const std::string& baseFolder, std::vector<WbssDocData*> records) {
    Lock lock(mutex_);
    if (initialised_) {
        for (WbssDocData* r : records) TakeRecord(r);  // discarded, but never freed under a holder
        return true;
    }
    MakeTools();
    ResetTools();
    baseFolder_ = NormalizePath(baseFolder);
    std::error_code ec;
    // The error_code overload keeps a failed creation from throwing; the result is not checked, so
    // Init succeeds even without the folder.
    if (!baseFolder_.empty()) std::filesystem::create_directories(baseFolder_, ec);
    docList_.clear();
    for (WbssDocData* r : records)
        if (TakeRecord(r)) docList_.push_back(r);
    defaultPage_.Load();
    initialised_ = true;
    return true;
}

// Does nothing when not initialised. The closing notice is collected under the mutex and sent
// after it is released, so that a callback may call the document again.
void CDoc::Uninit() {
    std::list<WbssFrameCallback> notify;
    bool closed = false;
    {
        Lock lock(mutex_);
        if (!initialised_) return;
        // Closing comes first because it ends the tools' presses and moves the current page to the
        // placeholder; only then can the pages and tools be destroyed.
        closed = CloseLocked(notify);
        pages_.clear();
        // Records the client may still hold, and that running requests may still write, stay allocated (retired).
        docList_.clear();
        byId_.clear();
        tools_.clear();
        loadingImage_.reset();
        defaultPage_.SetLoadingImage(nullptr);
        worker_.Stop();
        initialised_ = false;
    }
    if (closed) Notify(notify, 0, 0, nullptr);
}

// Takes the first record with this id off the list without freeing it, as ownedRecords_ still
// holds it. A document that is open at that moment stays open.
void CDoc::RemoveFromList(const std::string& id) {
    Lock lock(mutex_);
    auto it = std::find_if(docList_.begin(), docList_.end(), [&](WbssDocData* r) { return r && r->id == id; });
    if (it == docList_.end()) return;
    removed_.push_back(*it);
    docList_.erase(it);
}

void CDoc::SetDocList(std::vector<WbssDocData*> records) {
    Lock lock(mutex_);
    docList_.clear();
    for (WbssDocData* r : records)
        if (TakeRecord(r)) docList_.push_back(r);
}

// A null record is ignored. The insertion shifts the whole list, so positions taken from an
// earlier copy no longer match.
void CDoc::InsertFront(WbssDocData* record) {
    Lock lock(mutex_);
    if (TakeRecord(record)) docList_.insert(docList_.begin(), record);
}

bool CDoc::HasMd5(const std::string& md5) {
    Lock lock(mutex_);
    return std::any_of(docList_.begin(), docList_.end(), [&](WbssDocData* r) { return r && r->md5 == md5; });
}

// The mutex is recursive, so the function may call other methods of the document on the same
// thread.
void CDoc::WithRecords(const std::function<void()>& fn) {
    Lock lock(mutex_);
    fn();
}

// Looks the record up and refuses failed ones before closing anything, so an unknown id leaves the
// open document as it is. Reopening the current id answers 0 without reloading. A record already
// on disk opens at once; any other goes through the file service.
void CDoc::OpenDoc(const std::string& id, bool keepDrawings, WbssResultCallback done) {
    WbssDocData* record = nullptr;
    {
        Lock lock(mutex_);
        if (!initialised_) return Answer(done, 1, ErrorText(0));
        record = FindIn(docList_, id);
        if (!record) return Answer(done, 1, kNotFound);
        if (record->status == kStatusFailed) return Answer(done, 1, kTranscodeFailed);
        if (openState_ != kStateClosed && current_ && current_->id == id) return Answer(done, 0, kAlreadyOpen);
    }
    // Called outside the mutex, because it runs the frame callbacks. The record pointer stays
    // valid across the gap since records are not freed before the document.
    Close();
    bool onDisk = false;
    {
        Lock lock(mutex_);
        keepDrawings_ = keepDrawings;
        onDisk = record->loadState == kLoadStateOnDisk;
    }
    if (onDisk) {
        std::vector<WbssDocData*> list;
        {
            Lock lock(mutex_);
            list = docList_;
        }
        OpenPages(id, list, std::move(done));
        return;
    }
    DownloadThenOpen(record, false, std::move(done));
}

// Opens a document whose id need not be in the list. Such an id gets its own record in byId_,
// which is reused on the next open. Unlike OpenDoc it closes the current document before knowing
// whether the new one can be opened.
void CDoc::OpenDocById(const std::string& id, bool keepDrawings, WbssResultCallback done) {
    {
        Lock lock(mutex_);
        if (!initialised_) return Answer(done, 1, ErrorText(0));
        if (openState_ != kStateClosed && current_ && current_->id == id) return Answer(done, 0, kAlreadyOpen);
    }
    Close();
    WbssDocData* record = nullptr;
    bool inList = false;
    {
        Lock lock(mutex_);
        record = FindIn(docList_, id);
        inList = record != nullptr;
        if (!record) record = FindIn(byId_, id);
        if (!record) {
            record = TakeRecord(new WbssDocData);
            record->id = id;
            byId_.push_back(record);
        }
    }
    // Asks the service to fill the new or reused record; the load state read just below then
    // decides between opening from disk and downloading. Listed records skip this step.
    if (!inList && service_) service_->LoadCache(record, [](int, std::string) {});
    std::vector<WbssDocData*> list;
    bool onDisk = false;
    {
        Lock lock(mutex_);
        keepDrawings_ = keepDrawings;
        onDisk = record->loadState == kLoadStateOnDisk;
        list = inList ? docList_ : byId_;
    }
    if (onDisk) {
        OpenPages(id, list, std::move(done));
        return;
    }
    DownloadThenOpen(record, true, std::move(done));
}

// Checks the record and its page paths before touching the open state, so a refusal opens nothing.
// Rendering and the answer come after the mutex is released.
void CDoc::OpenPages(const std::string& id, const std::vector<WbssDocData*>& list, WbssResultCallback done) {
    std::list<WbssFrameCallback> notify;
    {
        Lock lock(mutex_);
        WbssDocData* record = FindIn(list, id);
        if (!record) return Answer(done, 1, kOpenNotFound);
        if (record->pagePaths.empty()) return Answer(done, 1, kNoPages);
        OpenPagesLocked(record, notify);
    }
    if (!notify.empty()) Notify(notify, 0, 0, nullptr);
    Render();
    Answer(done, 0, "");
}

// The order matters. Pages must exist before the drawings are loaded, because the reader compares
// the file's page count with pages_. The loading image is set before GotoLocked, which loads the
// first page. Each open starts with tool 0.
void CDoc::OpenPagesLocked(WbssDocData* record, std::list<WbssFrameCallback>& notify) {
    // A completion that arrives while something else is open replaces it rather than mixing pages.
    if (openState_ != kStateClosed) CloseLocked(notify);
    pages_.clear();
    for (const std::string& path : record->pagePaths) {
        auto page = std::make_unique<CPage>(Utf8ToWide(path));
        page->SetViewSize(viewWidth_, viewHeight_);
        pages_.push_back(std::move(page));
    }
    SetSavePathAndLoad(record->id);
    current_ = record;
    openState_ = kStateDocument;
    worker_.Start();
    if (loadingImage_)
        for (auto& page : pages_) page->SetLoadingImage(loadingImage_);
    tool_ = 0;
    GotoLocked(0);
}

// The completion keeps the raw record pointer, which stays valid because the document owns every
// record it was handed. Without a service the answer is an immediate error.
void CDoc::DownloadThenOpen(WbssDocData* record, bool cacheFlag, WbssResultCallback done) {
    if (!service_) return Answer(done, 1, ErrorText(0));
    service_->RequestDocDetail(
        kDetailRetries, record, cacheFlag,
        [this, record, cacheFlag, done](int code, std::string message, int status, std::vector<std::string>) {
            OnDetail(record, cacheFlag, code, message, status, done);
        });
}

// Runs when the detail request ends. A request error is passed on unchanged, and status 30 or 10
// is refused with its own message. Otherwise the download is started if needed and the document
// opens without waiting for it; pictures still on their way are picked up by OnPageDownloaded.
void CDoc::OnDetail(WbssDocData* record, bool cacheFlag, int code, const std::string& message, int status,
                    WbssResultCallback done) {
    if (code != 0) return Answer(done, code, message);
    if (status == kStatusFailed) return Answer(done, 1, kTranscodeFailed);
    if (status == kStatusTranscoding) return Answer(done, 1, kTranscoding);
    bool download = false;
    {
        Lock lock(mutex_);
        // The reply can arrive after Uninit, when there are no tools left to open a document with.
        if (!initialised_) return Answer(done, 1, ErrorText(0));
        if (record->pagePaths.empty()) return Answer(done, 1, kZeroPages);
        download = record->loadState != kLoadStateOnDisk && record->loadState != kLoadStateDownloading;
    }
    if (download && service_) {
        service_->DownloadDoc(record, cacheFlag, [this](int reportCode, std::string, int, void*) {
            if (reportCode == kReportPageDone) OnPageDownloaded();
        });
    }
    std::list<WbssFrameCallback> notify;
    {
        Lock lock(mutex_);
        // Checked again because the mutex was free while the download was being requested, and the
        // record may have changed meanwhile.
        if (record->pagePaths.empty()) return Answer(done, 1, kZeroPages);
        OpenPagesLocked(record, notify);
    }
    if (!notify.empty()) Notify(notify, 0, 0, nullptr);
    Render();
    Answer(done, 0, "");
}

// Retries the current page only, and only while it has no picture. Other pages are loaded when
// GotoLocked reaches them, so their arrival needs no render.
void CDoc::OnPageDownloaded() {
    bool render = false;
    {
        Lock lock(mutex_);
        if (openState_ == kStateDocument && currentPage_ && !currentPage_->HasPicture()) render = currentPage_->Load();
    }
    if (render) Render();
}

// Answers false and adds nothing when already closed. Otherwise it appends the frame callbacks to
// the list, and the caller must notify them with an empty frame once the mutex is released.
bool CDoc::CloseLocked(std::list<WbssFrameCallback>& notify) {
    if (openState_ == kStateClosed) return false;
    for (auto& [number, tool] : tools_) tool->EndPress();
    worker_.Stop();
    // Redirected before the pages are cleared, otherwise currentPage_ would point at a destroyed
    // page that the next GotoLocked calls Release on.
    currentPage_ = &defaultPage_;
    pages_.clear();
    current_ = nullptr;
    openState_ = kStateClosed;
    notify.insert(notify.end(), callbacks_.begin(), callbacks_.end());
    return true;
}

void CDoc::Close() {
    std::list<WbssFrameCallback> notify;
    bool closed = false;
    {
        Lock lock(mutex_);
        closed = CloseLocked(notify);
    }
    if (closed) Notify(notify, 0, 0, nullptr);
}

// Opens a board with one blank page and the document's own board record, which is not part of any
// list.
void CDoc::OpenBoard(WbssResultCallback done) {
    {
        Lock lock(mutex_);
        if (!initialised_) return Answer(done, 1, ErrorText(1));
    }
    Close();
    std::list<WbssFrameCallback> notify;
    {
        Lock lock(mutex_);
        // Another thread may have opened something between Close and this lock. Closing again
        // empties pages_, so the new board page is at index 0.
        if (openState_ != kStateClosed) CloseLocked(notify);
        auto page = std::make_unique<CBoardPage>();
        page->SetViewSize(viewWidth_, viewHeight_);
        page->SetLoadingImage(loadingImage_);
        pages_.push_back(std::move(page));
        openState_ = kStateBoard;
        worker_.Start();
        boardRecord_->curPage = 0;
        boardRecord_->pageCount = 1;
        current_ = boardRecord_.get();
        tool_ = 0;
        GotoLocked(0);
    }
    if (!notify.empty()) Notify(notify, 0, 0, nullptr);
    Render();
    Answer(done, 0, "");
}

bool CDoc::IsOpen() {
    Lock lock(mutex_);
    return openState_ != kStateClosed;
}

// Hands out a copy of the list and calls back without the mutex; the pointers in it stay owned by
// the document. Before Init the answer is code 1 with an empty list.
void CDoc::GetDocList(WbssDocListCallback done) {
    std::vector<WbssDocData*> copy;
    bool init = false;
    {
        Lock lock(mutex_);
        init = initialised_;
        if (init) copy = docList_;
    }
    if (!done) return;
    if (init)
        done(0, "", copy);
    else
        done(1, ErrorText(0), copy);
}

std::string CDoc::CurrentDocId() {
    Lock lock(mutex_);
    return current_ ? current_->id : std::string();
}

// Appends a page at the end and leaves the current page alone, so nothing is rendered; Goto or
// Next shows the new page. Ignored for courseware documents.
void CDoc::AddBoardPage() {
    Lock lock(mutex_);
    if (!initialised_ || openState_ != kStateBoard) return;
    auto page = std::make_unique<CBoardPage>();
    page->SetViewSize(viewWidth_, viewHeight_);
    pages_.push_back(std::move(page));
    boardRecord_->pageCount = static_cast<int>(pages_.size());
}

// The size is remembered even while closed, because pages opened later are created with it.
bool CDoc::SetViewSize(int width, int height) {
    bool open = false;
    {
        Lock lock(mutex_);
        viewWidth_ = width;
        viewHeight_ = height;
        open = openState_ != kStateClosed;
        if (open)
            for (auto& page : pages_) page->SetViewSize(width, height);
        defaultPage_.SetViewSize(width, height);
    }
    if (open) Render();
    return true;
}

// Draws and copies the frame under the mutex, then delivers it to a copy of the callback list
// without it. While closed no frame is produced.
void CDoc::Render() {
    std::list<WbssFrameCallback> callbacks;
    WbssPage page;
    int width = 0, height = 0;
    {
        Lock lock(mutex_);
        if (openState_ == kStateClosed || !currentPage_) return;
        currentPage_->Render();
        // A buffer of this render's own: consumers may keep it.
        page = currentPage_->GetBits(width, height);
        callbacks = callbacks_;
    }
    Notify(callbacks, width, height, page);
}

// Any unusable frame is reduced to one form, size 0 by 0 with no buffer. The closing steps send
// exactly this, so a receiver sees a closed document and a failed render alike.
void CDoc::Notify(const std::list<WbssFrameCallback>& callbacks, int width, int height, WbssPage page) {
    if (width <= 0 || height <= 0 || !page) {
        width = 0;
        height = 0;
        page.reset();
    }
    for (const WbssFrameCallback& cb : callbacks)
        if (cb) cb.Deliver(width, height, page);
}

void CDoc::Next() {
    int target = 0;
    {
        Lock lock(mutex_);
        if (openState_ == kStateClosed) return;
        const int count = static_cast<int>(pages_.size());
        const int index = CurrentIndex();
        // Stops at the last page: with 5 pages, index 1 gives 2, while index 4 compares 5 with 4
        // and stays at 4. An index of -1 becomes 0.
        target = static_cast<unsigned>(index + 1) < static_cast<unsigned>(count - 1) ? index + 1 : count - 1;
    }
    Goto(target);
}

void CDoc::Prev() {
    int target = 0;
    {
        Lock lock(mutex_);
        if (openState_ == kStateClosed) return;
        const int index = CurrentIndex();
        // Stops at the first page: index 3 gives 2, index 0 stays 0, and -1 from CurrentIndex also
        // gives 0.
        target = index - 1 > 0 ? index - 1 : 0;
    }
    Goto(target);
}

// Every page change goes through here. An index outside the page list changes nothing and answers
// false. The old page is released before the new one loads, and the tools are then pointed at the
// new page so that strokes do not land on the old one.
bool CDoc::GotoLocked(int index) {
    if (openState_ == kStateClosed || index < 0 || index >= static_cast<int>(pages_.size())) return false;
    if (current_) current_->curPage = index;
    if (currentPage_) currentPage_->Release();
    currentPage_ = pages_[static_cast<size_t>(index)].get();
    currentPage_->Load();
    ResetTools();
    return true;
}

void CDoc::Goto(int index) {
    bool render = false;
    {
        Lock lock(mutex_);
        render = GotoLocked(index);
    }
    if (render) Render();
}

// Rendering and saving happen only if the page really had something to undo, and after the mutex
// is released.
void CDoc::Undo() {
    bool changed = false;
    {
        Lock lock(mutex_);
        changed = openState_ != kStateClosed && currentPage_ && currentPage_->Undo();
    }
    if (!changed) return;
    Render();
    Save();
}

void CDoc::Redo() {
    bool changed = false;
    {
        Lock lock(mutex_);
        changed = openState_ != kStateClosed && currentPage_ && currentPage_->Redo();
    }
    if (!changed) return;
    Render();
    Save();
}

int CDoc::PageCount() {
    Lock lock(mutex_);
    return openState_ == kStateClosed ? 0 : static_cast<int>(pages_.size());
}

// Finds the page by address, so the answer is -1 while the placeholder or no page is current.
int CDoc::CurrentIndex() {
    Lock lock(mutex_);
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i].get() == currentPage_) return static_cast<int>(i);
    return -1;
}

// The tool handles the message under the mutex, so the page cannot be closed or switched by
// another thread in the middle of it. False means that nothing is open, that no tool has the
// selected number, or that the tool itself answered so.
bool CDoc::OnMouse(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, win::LPARAM extra) {
    Lock lock(mutex_);
    if (openState_ == kStateClosed) return false;
    auto it = tools_.find(tool_);
    if (it == tools_.end()) return false;
    return it->second->Dispatch(message, wParam, lParam, extra);
}

void CDoc::AddFrameCallback(WbssFrameCallback callback) {
    Lock lock(mutex_);
    if (!callback) return;
    // A target already registered is not added twice, so it gets each frame once and one removal
    // is enough.
    for (const WbssFrameCallback& cb : callbacks_)
        if (cb.SameTarget(callback)) return;
    callbacks_.push_back(std::move(callback));
}

void CDoc::RemoveFrameCallback(WbssFrameCallback callback) {
    Lock lock(mutex_);
    for (auto it = callbacks_.begin(); it != callbacks_.end(); ++it) {
        if (it->SameTarget(callback)) {
            callbacks_.erase(it);
            return;
        }
    }
}

bool CDoc::ClearPage() {
    {
        Lock lock(mutex_);
        if (openState_ == kStateClosed || !currentPage_) return false;
        currentPage_->Clear();
    }
    Render();
    Save();
    return true;
}

// The number is stored unchecked; with an unknown one OnMouse finds no tool and answers false.
// Ignored while closed, and each open sets it back to 0.
void CDoc::SetTool(int tool) {
    Lock lock(mutex_);
    if (openState_ == kStateClosed) return;
    tool_ = tool;
}

void CDoc::AddText(int x, int y, const std::string& text) {
    {
        Lock lock(mutex_);
        if (openState_ == kStateClosed || tool_ != kTextTool || !currentPage_) return;
        int left = 0, top = 0, right = 0, bottom = 0;
        DisplayRect(left, top, right, bottom);
        const float scale = Scale();
        // Turns a view position into page coordinates: take off the page's offset in the view,
        // then multiply by the scale. With left 40 and scale 2, x = 140 becomes (140 - 40) * 2 =
        // 200.
        const float px = static_cast<float>(x - left) * scale;
        const float py = static_cast<float>(y - top) * scale;
        currentPage_->AddText(std::make_unique<CText>(Utf8ToWide(text), px, py));
    }
    Render();
    Save();
}

int CDoc::GetTool() {
    Lock lock(mutex_);
    return tool_;
}

// The rectangle of the page inside the view, all zeros when nothing is open. An offset of 40 and a
// shown width of 640 give left 40 and right 680.
void CDoc::DisplayRect(int& left, int& top, int& right, int& bottom) {
    Lock lock(mutex_);
    left = top = right = bottom = 0;
    if (openState_ == kStateClosed || !currentPage_) return;
    left = currentPage_->OffsetX();
    top = currentPage_->OffsetY();
    right = left + currentPage_->ShownWidth();
    bottom = top + currentPage_->ShownHeight();
}

float CDoc::Scale() {
    Lock lock(mutex_);
    return currentPage_ ? currentPage_->Scale() : 1.0f;
}

bool CDoc::SetLoadingImage(const std::string& path) {
    Lock lock(mutex_);
    const std::wstring wide = Utf8ToWide(path);
    loadingImage_ = std::make_shared<Gdiplus::Image>(wide.c_str());
    for (auto& page : pages_) page->SetLoadingImage(loadingImage_);
    defaultPage_.SetLoadingImage(loadingImage_);
    return loadingImage_ != nullptr;
}

// Gives every tool the current page, which may be null or the placeholder. Must follow each change
// of currentPage_ to a new page.
void CDoc::ResetTools() {
    for (auto& [number, tool] : tools_) tool->Reset(currentPage_);
}

// Only queues the render, so a tool handling a mouse message does not wait for the drawing or the
// callbacks.
void CDoc::PostRender() {
    worker_.Post([this] { Render(); });
}

bool CDoc::Save() {
    std::string path;
    ByteWriter out;
    {
        Lock lock(mutex_);
        if (openState_ == kStateClosed) return false;
        if (openState_ == kStateBoard) return true;  // board drawings are not kept
        if (savePath_.empty()) return false;
        WriteDrawings(out);  // the state as it is now, in memory; the disk is the writer's
        path = savePath_;
    }
    // By now the bytes are a finished copy, so later strokes cannot alter what is written.
    writer_.Write(std::move(path), out.Data());
    return true;
}

// Clears the old path first, so a document that keeps no drawings, or whose id is refused, cannot
// save into the previous document's file. pages_ must already be filled, as loading puts the
// shapes into it.
void CDoc::SetSavePathAndLoad(const std::string& id) {
    savePath_.clear();
    if (!keepDrawings_) return;
    // The id comes from the server: it must name a folder inside the base folder.
    const std::string folder = base::PathSanitizer::Join(baseFolder_, id);
    if (folder.empty() || baseFolder_.empty()) return;
    savePath_ = folder + "/" + kSaveFileName;
    writer_.Flush();  // a state still on its way to this file is read back, not an older one
    if (base::IsFileExist(savePath_)) LoadDrawings(savePath_);
}

// Layout: the 4-byte mark, the page count, then for each page its index, its shape list and its
// redo list. A single empty page takes 4 + 4 + 4 + 4 + 4 = 20 bytes. ReadDrawings must be changed
// together with this.
void CDoc::WriteDrawings(ByteWriter& out) {
    out.Bytes(kMagic, 4);
    out.Int32(static_cast<int32_t>(pages_.size()));
    for (size_t i = 0; i < pages_.size(); ++i) {
        out.Int32(static_cast<int32_t>(i));
        WritePage(*pages_[i], out);
    }
}

// The redo list is written as well, so Redo still works after the document is reopened. The page
// mutex is held across both lists so that they belong to the same moment.
void CDoc::WritePage(CPage& page, ByteWriter& out) {
    std::lock_guard<std::mutex> lock(page.Mutex());
    for (auto* list : {&page.Shapes(), &page.RedoShapes()}) {
        // Laser dots are never kept: the count matches the records written.
        int32_t count = 0;
        for (const auto& shape : *list) count += shape->TypeId() != kLaserType;
        out.Int32(count);
        for (const auto& shape : *list) {
            if (shape->TypeId() == kLaserType) continue;
            out.Int32(shape->TypeId());
            shape->Write(out);
        }
    }
}

bool CDoc::LoadDrawings(const std::string& path) {
    if (!base::IsFileExist(path)) return false;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > WbssLimits::MaxDrawingsBytes()) return false;  // refused before a byte is read
    std::string bytes;
    // The size is tested again on the bytes actually read, because the file may have grown since
    // it was measured.
    if (!base::ReadWholeFile(path, bytes).Ok() || bytes.size() > WbssLimits::MaxDrawingsBytes()) return false;
    ByteReader in(std::move(bytes));
    return ReadDrawings(in);
}

bool CDoc::ReadDrawings(ByteReader& in) {
    std::string magic;
    if (!in.Bytes(magic, 4) || magic != kMagic) return false;
    int32_t count = 0;
    in.Int32(count);
    // The file has to match the open document: drawings saved for 12 pages are refused when the
    // document now has 10. pages_ is not empty here, since a count below 1 is refused too.
    if (count < 1 || count != static_cast<int32_t>(pages_.size())) return false;
    // Everything is read first: a file refused at any point leaves every page as it was.
    struct PageShapes {
        std::vector<std::unique_ptr<CShape>> shapes, redo;
    };
    std::vector<PageShapes> read(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        int32_t index = -1;
        in.Int32(index, -1);
        if (index != i) return false;
        // The first failed list ends the read: what follows it would be read from a misaligned position.
        if (!ReadShapeList(in, read[static_cast<size_t>(i)].shapes)) return false;
        if (!ReadShapeList(in, read[static_cast<size_t>(i)].redo)) return false;
    }
    // Nothing can be refused from here on. The shapes are moved to the end of each page's lists,
    // under that page's mutex.
    for (int32_t i = 0; i < count; ++i) {
        CPage& page = *pages_[static_cast<size_t>(i)];
        PageShapes& from = read[static_cast<size_t>(i)];
        std::lock_guard<std::mutex> lock(page.Mutex());
        for (auto& shape : from.shapes) page.Shapes().push_back(std::move(shape));
        for (auto& shape : from.redo) page.RedoShapes().push_back(std::move(shape));
    }
    return true;
}

// May have appended some shapes before it answers false, so callers pass a temporary list and drop
// it on failure, as ReadDrawings does.
bool CDoc::ReadShapeList(ByteReader& in, std::vector<std::unique_ptr<CShape>>& list) {
    int32_t count = 0;
    if (!in.Int32(count)) return false;
    if (count < 0) return false;
    if (count == 0) return true;
    // Stops a damaged count before the loop: 3 records need at least 12 bytes. The product is
    // taken in 64 bits, because 2^30 * 4 would wrap to 0 in 32 bits and pass.
    if (static_cast<uint64_t>(count) * 4 > in.Left()) return false;  // every record has at least its type id
    for (int32_t i = 0; i < count; ++i) {
        int32_t type = 0;
        if (!in.Int32(type)) return false;
        if (type == kLaserType) continue;  // older files may hold a laser dot: no body, dropped
        std::unique_ptr<CShape> shape = CShape::Make(type);
        // An unknown type ends the read, since without its shape class the length of the record is
        // not known and the next one cannot be found.
        if (!shape || !shape->Read(in)) return false;
        list.push_back(std::move(shape));
    }
    return true;
}

std::string CDoc::SavePath() {
    Lock lock(mutex_);
    return savePath_;
}

std::string CDoc::BaseFolder() {
    Lock lock(mutex_);
    return baseFolder_;
}

// The pointer is only good until the page is closed, as the mutex is released on return.
CPage* CDoc::CurrentPage() {
    Lock lock(mutex_);
    return currentPage_;
}

CPage* CDoc::PageAt(int index) {
    Lock lock(mutex_);
    if (index < 0 || index >= static_cast<int>(pages_.size())) return nullptr;
    return pages_[static_cast<size_t>(index)].get();
}

ShapeProcess* CDoc::Tool(int number) {
    Lock lock(mutex_);
    auto it = tools_.find(number);
    return it == tools_.end() ? nullptr : it->second.get();
}

size_t CDoc::FrameCallbackCount() {
    Lock lock(mutex_);
    return callbacks_.size();
}

// A copy of the list; the records in it still belong to the document.
std::vector<WbssDocData*> CDoc::RecordsById() {
    Lock lock(mutex_);
    return byId_;
}

std::vector<WbssDocData*> CDoc::RemovedRecords() {
    Lock lock(mutex_);
    return removed_;
}

}  // namespace VKLiveWbss
