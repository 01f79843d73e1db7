// The live list and the way into a room: the list page with its covers; the entry from a list tile or from a room id
// and pass code (the live agreement, the chat room with the real-name check, the quiz fee, the media room) ending in
// the filled room page or a failure box and a clean leave; the platform's pages, the full-screen viewer, and the
// device windows before a live. It keeps whether an entry the user started is under way; the main window only shows
// it and says when it is done with it.
//
// Threads: UI thread only (checked in debug builds).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Manager/Room/IRoomEntry.h"
#include "Manager/Room/IRoomHost.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

class ChatRoomDetail;
class ChatRoomDetailByAnchor;
class DataCheckRecret;

class RoomEntry final : public IRoomEntry {
public:
    explicit RoomEntry(IRoomHost& host);
    ~RoomEntry();
    RoomEntry(const RoomEntry&) = delete;
    RoomEntry& operator=(const RoomEntry&) = delete;

    // IRoomEntry.
    void ShowLiveList(int page, int size, ResultCallback done) override;
    void EnterRoom(const EnterRoomParam& param, DataCheckRecret* secret, ResultCallback done) override;
    void OpenLiveRoom(const std::string& roomId, const std::string& passCode, bool mainWndReady, bool quitOnFailure,
                      ResultCallback done) override;
    bool IsEnteringRoom() const override;
    void EndEntering() override;
    void OpenSchoolProtoPage() override;
    void OpenTesseraProtoPage() override;
    void OpenLiveProtoPage() override;
    void OpenFullScreenViewer() override;
    void OpenSettingWnd() override;
    void PrepareOnLive(int kind, ResultCallback done) override;

private:
    friend class LiveRoomManagerTestPeer;

    // Counted records held by a step of the entry for as long as it needs them.
    using RoomHold = std::shared_ptr<ChatRoomDetail>;
    using SecretHold = std::shared_ptr<DataCheckRecret>;

    // Calls `done` unless it is empty.
    static void Complete(const ResultCallback& done, int code, const std::string& text);

    // ---- Live list and room entry (RoomEntry.cpp) ----
    // The list reply: the kept tiles to the main window, their covers fetched one by one.
    void OnLiveListLoaded(int code, const std::vector<ChatRoomDetailByAnchor*>& rooms);
    // The entry's steps, each answering its completion once: the live agreement, the chat room with the real-name
    // check, the quiz fee (in fen), the media room.
    void _CheckAgreement(ResultCallback done);
    void _InnerEnterRoom(const EnterRoomParam& param, SecretHold secret, ResultCallback done);
    void _CheckLiveAnswerPay(RoomHold room, const EnterRoomParam& param, int code, ResultCallback done);
    void _EnterAvRoom(const EnterRoomParam& param, ResultCallback done);
    // The quiz window in its recharge or pay form; `done` gets `code`, or -1000 when the user does not pay.
    void AskQuizRecharge(RoomHold room, const EnterRoomParam& param, int code, int64_t balanceFen, ResultCallback done);
    void AskQuizPay(RoomHold room, int code, int64_t balanceFen, ResultCallback done);
    // The entry's last step: a failure leaves the half-entered room with its box, success fills the room page;
    // `done` (the caller's) is answered once, with the busy gate cleared first.
    void FinishEnterRoom(int code, const std::string& text, ResultCallback done);
    // Leaves a room the user may not watch here, shows why, then answers `done` with 0.
    void RefuseEnteredRoom(const std::wstring& why, ResultCallback done);
    // The room page of an entered room, after its group discussion is known.
    void FillRoomPage(ResultCallback done);
    // The failure box's text of an entry that ended with `code` and the service's `text`.
    static std::wstring EntryFailureText(int code, const std::string& text);
    // The pass-code road: the secret role checked, then EnterRoom with its answer.
    void _EnterLiveRoomBySecret(const std::string& roomId, const std::string& passCode, ResultCallback done);
    void BringMainWndForward();

    // ---- The platform's pages (RoomEntryPages.cpp) ----
    // Gets or makes the web window `window` and loads `path` + `query` on the environment's web host; without a web
    // host for the environment the window opens without a page.
    void OpenProtoPage(const char* window, const char* path, const std::string& query);

    // ---- Device windows before a live (RoomEntryPrepare.cpp) ----
    // Switches the half-picture beauty comparison off.
    void CompareOff();
    // The camera is open: shows the preview, whose start step answers `done`.
    void ShowPreview(int applyMode, ResultCallback done);
    // The preview's start step: false keeps the preview open; true once the camera closes and `done` is answered.
    bool OnPreviewResult(int applyMode, int code, const std::string& text, const std::shared_ptr<bool>& decided,
                         const ResultCallback& done);

    IRoomHost& host_;
    base::ThreadChecker thread_;
    bool listLoading_ = false;  // a list page is being asked for
    bool entering_ = false;     // an entry the user started is under way (see IsEnteringRoom)
    base::WeakToken alive_;     // last: completions check it before touching the object
};
