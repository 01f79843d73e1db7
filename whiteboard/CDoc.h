// The process's one whiteboard document: opens a courseware document (page pictures on disk) or a blank board,
// fits the current page into the view, renders it and hands every rendered picture to the frame callbacks. It owns
// the pages, the drawing tools, the save file of the drawings and the courseware file service.
//
// Threads: the client calls it on its UI thread; renders also run on the "wbss" worker and, for documents that had to
// be fetched, on the file service's request threads. One document mutex (recursive) guards the page list, the
// current page and record, the open state, the tools and the callbacks; it is taken before any page mutex. Frame
// callbacks run without it, from a copied list, so a callback may call back into the document. The drawings are
// serialised under it and written to the save file by the document's writer worker, outside it.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CDefaultPage.h"
#include "DrawingsWriter.h"
#include "IDoc.h"
#include "IDocFileService.h"

namespace Gdiplus {
class Image;
}

namespace VKLiveWbss {

class ByteReader;
class ByteWriter;
class FramesThread;
class ShapeProcess;

class CDoc : public IDoc {
public:
    static constexpr int kStateClosed = 0;
    static constexpr int kStateDocument = 1;
    static constexpr int kStateBoard = 2;
    static constexpr int kDetailRetries = 3;

    // `service` may be null (no courseware service); `worker` renders mouse drawing.
    CDoc(std::unique_ptr<IDocFileService> service, FramesThread& worker);
    // Made with the given service factory result later (the process's instance).
    explicit CDoc(FramesThread& worker);
    virtual ~CDoc();
    CDoc(const CDoc&) = delete;
    CDoc& operator=(const CDoc&) = delete;

    void SetFileService(std::unique_ptr<IDocFileService> service);

    // IDoc
    IDocNetwork* GetNetwork() override;
    void OpenDoc(const std::string& id, bool keepDrawings, WbssResultCallback done) override;
    void OpenDocById(const std::string& id, bool keepDrawings, WbssResultCallback done) override;
    void Close() override;
    void OpenBoard(WbssResultCallback done) override;
    bool IsOpen() override;
    void GetDocList(WbssDocListCallback done) override;
    std::string CurrentDocId() override;
    void AddBoardPage() override;
    bool SetViewSize(int width, int height) override;
    void Render() override;
    void Next() override;
    void Prev() override;
    void Goto(int index) override;
    void Undo() override;
    void Redo() override;
    int PageCount() override;
    int CurrentIndex() override;
    bool OnMouse(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, win::LPARAM extra) override;
    void AddFrameCallback(WbssFrameCallback callback) override;
    void RemoveFrameCallback(WbssFrameCallback callback) override;
    bool ClearPage() override;
    void SetTool(int tool) override;
    void AddText(int x, int y, const std::string& text) override;
    int GetTool() override;
    void DisplayRect(int& left, int& top, int& right, int& bottom) override;
    float Scale() override;
    bool SetLoadingImage(const std::string& path) override;

    // Called by the file service.
    bool Init(const std::string& baseFolder, std::vector<WbssDocData*> records);
    void Uninit();
    void RemoveFromList(const std::string& id);
    // Replaces the document list (the service's refresh); the records it held stay allocated.
    void SetDocList(std::vector<WbssDocData*> records);
    // Puts an uploaded record first in the list; the document owns it from then on.
    void InsertFront(WbssDocData* record);
    // A record of the list has exactly this MD5.
    bool HasMd5(const std::string& md5);
    // Runs `fn` under the document mutex: the file service reads and writes records only this way.
    void WithRecords(const std::function<void()>& fn);
    bool IsInitialized();

    // Called by the tools: hands the drawings of the open courseware document to the writer (true), without waiting
    // for the disk; false when nothing is open or the document keeps no drawings.
    bool Save();
    void PostRender();

    // Save file (drawings of the open courseware document). A file larger than WbssLimits::MaxDrawingsBytes() is not
    // read; a file the reader refuses (at any point) leaves every page as it was.
    void WriteDrawings(ByteWriter& out);
    void WritePage(CPage& page, ByteWriter& out);
    bool LoadDrawings(const std::string& path);
    bool ReadDrawings(ByteReader& in);
    // Appends the records of one shape list; false for a negative count, a count the rest of the file cannot hold, or
    // a damaged record.
    bool ReadShapeList(ByteReader& in, std::vector<std::unique_ptr<CShape>>& list);

    // Test views.
    std::string SavePath();
    std::string BaseFolder();
    CPage* CurrentPage();
    CPage* PageAt(int index);
    CPage* DefaultPage() { return &defaultPage_; }
    ShapeProcess* Tool(int number);
    size_t FrameCallbackCount();
    DrawingsWriter& Writer() { return writer_; }
    std::vector<WbssDocData*> RecordsById();
    std::vector<WbssDocData*> RemovedRecords();
    WbssDocData* BoardRecord() { return boardRecord_.get(); }
    int ViewWidth() { return viewWidth_; }
    int ViewHeight() { return viewHeight_; }

private:
    using Lock = std::unique_lock<std::recursive_mutex>;

    WbssDocData* TakeRecord(WbssDocData* record);
    WbssDocData* FindIn(const std::vector<WbssDocData*>& list, const std::string& id);
    // Each *Locked step runs under the document mutex and answers whether a render should follow.
    bool CloseLocked(std::list<WbssFrameCallback>& notify);
    bool GotoLocked(int index);
    void OpenPagesLocked(WbssDocData* record, std::list<WbssFrameCallback>& notify);
    void OpenPages(const std::string& id, const std::vector<WbssDocData*>& list, WbssResultCallback done);
    void DownloadThenOpen(WbssDocData* record, bool cacheFlag, WbssResultCallback done);
    void OnDetail(WbssDocData* record, bool cacheFlag, int code, const std::string& message, int status,
                  WbssResultCallback done);
    void OnPageDownloaded();
    void SetSavePathAndLoad(const std::string& id);
    void ResetTools();
    void Notify(const std::list<WbssFrameCallback>& callbacks, int width, int height, WbssPage page);
    void MakeTools();

    std::recursive_mutex mutex_;
    uintptr_t gdiplusToken_ = 0;
    std::string baseFolder_;
    std::string savePath_;
    int openState_ = kStateClosed;
    bool initialised_ = false;
    std::vector<std::unique_ptr<WbssDocData>>
        ownedRecords_;  // every record handed over; never freed before the document
    std::vector<WbssDocData*> docList_;
    WbssDocData* current_ = nullptr;
    std::unique_ptr<WbssDocData> boardRecord_;
    std::vector<WbssDocData*> byId_;
    std::vector<WbssDocData*> removed_;
    int viewWidth_ = 720;
    int viewHeight_ = 576;
    std::vector<std::unique_ptr<CPage>> pages_;
    CPage* currentPage_ = nullptr;
    CDefaultPage defaultPage_;
    std::list<WbssFrameCallback> callbacks_;
    int tool_ = 0;
    std::map<int, std::unique_ptr<ShapeProcess>> tools_;
    std::unique_ptr<IDocFileService> service_;
    std::shared_ptr<Gdiplus::Image> loadingImage_;
    bool keepDrawings_ = false;
    FramesThread& worker_;
    DrawingsWriter writer_;
};

}  // namespace VKLiveWbss
