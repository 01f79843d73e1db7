// The room's courseware and whiteboard: the courseware window with the user's own and the room's lists, uploads and
// deletions through the whiteboard library's file service, presenting a document (push stream or picture sharing) or
// the blank board and stopping it, page turns, a viewer's side of picture sharing, the library's set-up and its
// rendered pages on their way to the room's view and the hidden capture window.
//
// Threads: UI thread only (checked in debug builds), except the frame callback (WbssFrameSink), which the library
// calls on its own threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Manager/Room/IRoomCourseware.h"
#include "Manager/Room/IRoomHost.h"
#include "Service/AV/AVTypes.h"
#include "UI/View/IRoomView.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"
#include "whiteboard/WbssCallbacks.h"

class CoursewareMgrWnd;
class ITrd;
class WbssShareWnd;

class RoomCourseware final : public IRoomCourseware {
public:
    explicit RoomCourseware(IRoomHost& host);
    ~RoomCourseware();
    RoomCourseware(const RoomCourseware&) = delete;
    RoomCourseware& operator=(const RoomCourseware&) = delete;

    // Load: pages may be posted to the UI thread; UnLoad: the frame callback is removed, pages are no longer posted
    // and the capture window goes.
    void Load();
    void UnLoad();

    // IRoomCourseware.
    void StartCoursewareDemo(int kind, ResultCallback done) override;
    void OpenCoursewareMgr() override;
    void QuerySecretWebFileList(FileListCallback done) override;
    void StartUploadCourseware(const std::wstring& path) override;
    void DeleteCoursewareFromList(const std::string& docId) override;
    void DocNextPage(ResultCallback done) override;
    void DocPrevPage(ResultCallback done) override;
    void ShareDoc(const std::string& docId) override;
    void ShareDocOff(ResultCallback done) override;
    void ShareWhiteBoard(ResultCallback done) override;
    void ShareWhiteBoardOff(ResultCallback done) override;
    void ShareDocBoardOff(ResultCallback done) override;

    // Configures the whiteboard library with the platform's address and the user's session and starts it; once the
    // service is ready, the loading picture and the frame callback are set (a failure is only logged).
    void InitializeWbss();
    // Makes the whiteboard capture window when there is none.
    void EnsureWbssShareWnd();
    // Enables the courseware button as the user's role and the room allow.
    void UpdateCoursewareButton();
    // The room's web-file notices (6000 a page shown in picture sharing, 6001 a file closed): (presenter, document,
    // page from 1).
    void OnWebFilePage(const std::string& presenterId, const std::string& docId, int page);
    void OnWebFileClose(const std::string& presenterId, const std::string& docId);

    // The presentation mode of the document share: 0 push stream, 1 picture sharing (a new entry starts with 0).
    int DocShareMode() const { return m_docShareMode; }
    void ResetDocShareMode() { m_docShareMode = 0; }
    // The open courseware window: whether there is one, its start button, its closing.
    bool IsMgrWndOpen() const { return m_pCoursewareWnd != nullptr; }
    void EnableStartShow(bool enable);
    void CloseMgrWnd();

private:
    friend class LiveRoomManagerTestPeer;

    // The frame callback's target: holds only the courseware object, so a repeated registration is the same
    // callback. The library hands its rendered page over (TakePage); pixels that live only for the call are copied.
    struct WbssFrameSink {
        RoomCourseware* self;
        void operator()(int width, int height, void* pixels) const;
        void TakePage(int width, int height, const WbssPage& page) const;
    };

    // Reloads the user's own courseware list into the courseware window; a library not started yet is started.
    void RefreshCoursewareList();
    // Fills the courseware window's room list (tab 2) in a room whose data source is 2.
    void QuerySecretCoursewareList();
    void OnWebFileDocOpened(const std::string& presenterId, int page, int code, const std::string& text);
    // A presentation's steps after the platform was told: the document opened, then its window shared.
    void OpenPresentedDoc(const std::string& roomId, const std::string& docId, bool picture);
    void OnPresentedDocOpened(const std::string& roomId, const std::string& docId, bool picture, int code,
                              const std::string& text);
    void OnBoardOpened(const std::string& roomId, int code, const std::string& text, ResultCallback done);
    // A presentation that failed after the platform was told: closes the web file (picture sharing) or the flow,
    // then frees the controller's busy gate.
    void EndFailedPresentation(const std::string& roomId, const std::string& docId, bool picture);
    // The open document or board on the big view: whiteboard mode, the view's size, the page buttons with the
    // presented page (-1: none).
    void ShowDocPage(int presentedPage);
    void TurnDocPage(bool next, ResultCallback done);
    void OnUploadReport(int code, const std::string& text, int percent);
    void CloseCoursewareWnd();
    int AskCourseware(const wchar_t* text);
    // Whether the courseware window opened as number `serial` is still open.
    bool IsCoursewareWnd(uint64_t serial) const;
    // The capture window's handle, shared as the presentation's window (0 without one).
    AVWindow CaptureWndHandle() const;
    // Hands a whiteboard answer from a library thread to the UI thread through `trd`; dropped without one.
    static void PostWbssResult(ITrd* trd, std::function<void()> task, const char* what);

    // The newest page waiting for the UI thread (any thread fills it; the UI thread draws it).
    struct WbssPages;
    static std::shared_ptr<WbssPages> MakeWbssPages();
    // Load (true) and UnLoad (false) of the page path.
    void BindWbssFrames(bool on);
    // UI thread: draws the waiting page into the big view or the full-screen viewer and, while a push-stream
    // presentation or the whiteboard is shared, the capture window.
    void DrawWbssPage();

    IRoomHost& host_;
    base::ThreadChecker thread_;
    CoursewareMgrWnd* m_pCoursewareWnd = nullptr;  // the open courseware window, cleared when it is destroyed
    uint64_t m_coursewareWndSerial = 0;            // counts the courseware windows opened
    std::unique_ptr<WbssShareWnd> m_pWbssShareWnd;
    const std::shared_ptr<WbssPages> wbssPages_;
    int m_docShareMode = 0;
    base::WeakToken alive_;  // last: completions check it before touching the courseware
};
