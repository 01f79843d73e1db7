// The whiteboard document as the client sees it: open a courseware document or a blank board, page through it, draw
// on it with the tools, and receive every rendered page through frame callbacks. The one instance lives until the
// process ends, or until the library is unloaded (dlclose), which first ends the transfers in flight and then
// deletes the document, its render worker and the HTTP client, joining their threads.
//
// Threads: the client calls every operation on its UI thread. Frames arrive on the calling thread, on the "wbss"
// render worker (mouse drawing) or on the file service's request threads (pages that finish downloading).
#pragma once

#include <string>

#include "WbssCallbacks.h"
#include "WbssExport.h"
#include "win/Message.h"

namespace VKLiveWbss {

class IDocNetwork;

class IDoc {
public:
    WBSS_API static IDoc* GetInstance();

    virtual IDocNetwork* GetNetwork() = 0;
    virtual void OpenDoc(const std::string& id, bool keepDrawings, WbssResultCallback done) = 0;
    virtual void OpenDocById(const std::string& id, bool keepDrawings, WbssResultCallback done) = 0;
    virtual void Close() = 0;
    virtual void OpenBoard(WbssResultCallback done) = 0;
    virtual bool IsOpen() = 0;
    virtual void GetDocList(WbssDocListCallback done) = 0;
    virtual std::string CurrentDocId() = 0;
    virtual void AddBoardPage() = 0;
    virtual bool SetViewSize(int width, int height) = 0;
    virtual void Render() = 0;
    virtual void Next() = 0;
    virtual void Prev() = 0;
    virtual void Goto(int index) = 0;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    virtual int PageCount() = 0;
    virtual int CurrentIndex() = 0;
    virtual bool OnMouse(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, win::LPARAM extra) = 0;
    // Adds the callback unless one with the same target is registered (WbssFrameCallback::SameTarget): a second
    // consumer of the same callable type is a second callback.
    virtual void AddFrameCallback(WbssFrameCallback callback) = 0;
    // Removes the first registered callback with the same target.
    virtual void RemoveFrameCallback(WbssFrameCallback callback) = 0;
    virtual bool ClearPage() = 0;
    virtual void SetTool(int tool) = 0;
    virtual void AddText(int x, int y, const std::string& text) = 0;
    virtual int GetTool() = 0;
    virtual void DisplayRect(int& left, int& top, int& right, int& bottom) = 0;
    virtual float Scale() = 0;
    virtual bool SetLoadingImage(const std::string& path) = 0;

protected:
    ~IDoc() = default;
};

}  // namespace VKLiveWbss
