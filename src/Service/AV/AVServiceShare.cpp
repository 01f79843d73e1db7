// The audio/video service's screen, region, window, document and whiteboard shares: one share state for all of
// them, the opens that hand the capture to the current device manager and the close that ends whichever is open.
// A window, document or board open answered 8209 (the first push answer saying the stream broke) keeps its share, as
// the room manager does, so that the next close reaches the capture.
#include <cinttypes>
#include <cstdint>

#include "Module/InvokeResult.h"
#include "Service/AV/AVFirstAnswer.h"
#include "Service/AV/AVService.h"
#include "Util/Log.h"

namespace {

constexpr char kTag[] = "AVService";
constexpr char kLogOpenWindow[] = "OpenScreenshare|Enter. hwnd = 0x%" PRIXPTR ", m_rmState = %s, m_csState = %s";
constexpr char kLogOpenRegion[] = "OpenScreenshare|Enter. region = %d, m_rmState = %s, m_csState = %s";
constexpr char kLogOpenAnswer[] = "OpenScreenshare|cbProxy|Dispatch. csLastState = %s, code = %d, msg = %s";
constexpr char kLogClose[] = "_CloseScreenshare|Enter. m_rmState = %s, m_csState = %s";
constexpr char kLogCloseAnswer[] = "_CloseScreenshare|cbProxy. csLastState = %s, code = %d, msg = %s";
constexpr char kLogCloseFailed[] = "CloseScreenshare faild:%d,%s";
constexpr char kLogDocEnter[] = "ExecuteOpenShareDoc->%s->Enter. hwnd = 0x%" PRIxPTR ", m_rmState = %s, m_csState = %s";
constexpr char kLogDocLeave[] = "ExecuteOpenShareDoc->%s->Leave. code = %d, msg = %s";
constexpr char kLogBoardEnter[] =
    "ExecuteOpenShareBoard->%s->Enter. hwnd = 0x%" PRIxPTR ", m_rmState = %s, m_csState = %s";
constexpr char kLogBoardLeave[] = "ExecuteOpenShareBoard->%s->Leave. code = %d, msg = %s";
constexpr char kLogDocDispatch[] = "OpenShareDoc|Dispatch. m_pCurDeviceMgr = %s, m_rmState = %s";
constexpr char kLogBoardDispatch[] = "OpenShareBoard|Dispatch. m_pCurDeviceMgr = %s m_rmState = %s";

constexpr char kTextRoomBlocking[] = "room operator is blocking";
constexpr char kTextShareBlocking[] = "screenshare is blocking";
constexpr char kTextShareOpened[] = "screenshare opened";
constexpr char kTextShareExit[] = "screenshare has exit";
constexpr char kTextDocOpened[] = "share doc opened";
constexpr char kTextBoardOpened[] = "share board opened";
constexpr char kTextNotImpl[] = "not impl";

// Tells a caller that another share operation is in flight, as distinct from the -1 of a plain
// refusal. CloseScreenshareOnce hands it to the retry in CloseScreenshare.
constexpr int kBlocking = -9999;
// The answer when there is no current device manager. ClosedByCode doesn't accept it, so a close
// answered this way leaves the share open.
constexpr int kNotImpl = 9102;
// The first push answer saying the stream broke: the room manager keeps a window share answered so.
constexpr int kStreamDisconnected = NS_VelkanliveSdk::SdkCode::kStreamDisconnected;

// The share's event bit by share state.
int ShareBit(int state) {
    // Maps an open share to the bit its closed event carries. The blocking and exit states have no
    // bit and give 0.
    switch (state) {
        case AV_SHARE_FULL_SCREEN_OK:
            return AV_DEV_FULL_SCREEN;
        case AV_SHARE_REGION_SCREEN_OK:
            return AV_DEV_REGION_SHARE;
        case AV_SHARE_WINDOW_SCREEN_OK:
            return AV_DEV_WINDOW_SHARE;
        case AV_SHARE_DOC_OK:
            return AV_DEV_DOC_SHARE;
        case AV_SHARE_BOARD_OK:
            return AV_DEV_BOARD_SHARE;
        default:
            return 0;
    }
}

// The close answers after which the share is gone: done, or already closed in the SDK.
bool ClosedByCode(int code) { return code == 0 || code == 9101 || code == 9077 || code == 9078 || code == 9106; }

}  // namespace

// Opens a window share, and unlike the other opens may do so while another share is open. On
// success the window state replaces the earlier one; on failure the earlier one comes back.
void AVService::OpenScreenshare(AVWindow window, ResultCallback done) {
    VKLOG_INFO(kTag, kLogOpenWindow, static_cast<uintptr_t>(window), RoomStateName(rmState_.load()),
               ShareStateName(shareState_));
    if (rmState_.load() != AV_ROOM_ENTER_OK) {
        InvokeResult(done, -1, kTextRoomBlocking);
        return;
    }
    if (shareState_ == AV_SHARE_BLOCKING) {
        InvokeResult(done, kBlocking, kTextShareBlocking);
        return;
    }
    const int last = shareState_;
    // From here until the answer is handled on the UI thread, other share calls are refused. Test
    // and change are separate steps, unlike the exchange in Push, so share calls must not race
    // each other.
    shareState_ = AV_SHARE_BLOCKING;
    ResultCallback proxy =
        FirstAnswerOnly("OpenScreenshare", ResultCallback([this, last, done](int code, std::string text) {
                            PostUi([this, last, done, code, text = std::move(text)] {
                                VKLOG_INFO(kTag, kLogOpenAnswer, ShareStateName(last), code, text.c_str());
                                // With 8209 the share counts as open: the state is set and the
                                // opened event is fired, yet the caller still receives 8209 and
                                // not 0.
                                const bool opened = code == 0 || code == kStreamDisconnected;
                                // If a region share was open and the window open fails, last puts
                                // the region state back, so that share can still be closed.
                                shareState_ = opened ? AV_SHARE_WINDOW_SCREEN_OK : last;
                                InvokeResult(done, code, text);
                                if (opened) OnDeviceOpened(AV_DEV_WINDOW_SHARE);
                            });
                        }));
    // The proxy must be answered on every path, since nothing else takes the state out of
    // blocking.
    OnCurrentManager(proxy, [window](AVDeviceMgrBase& manager, const ResultCallback& answer) {
        manager.OpenScreenshare(window, answer);
    });
}

// Opens a region share, or a full-screen share when the region is null.
void AVService::OpenScreenshare(const AVRect* region, ResultCallback done) {
    VKLOG_INFO(kTag, kLogOpenRegion, region != nullptr ? 1 : 0, RoomStateName(rmState_.load()),
               ShareStateName(shareState_));
    if (rmState_.load() != AV_ROOM_ENTER_OK) {
        InvokeResult(done, -1, kTextRoomBlocking);
        return;
    }
    // Any state but exit is refused, blocking included, and with -1 where the window open would
    // answer -9999. The saved last state is therefore the exit state.
    if (shareState_ != AV_SHARE_EXIT_OK) {
        InvokeResult(done, -1, kTextShareOpened);
        return;
    }
    const int last = shareState_;
    shareState_ = AV_SHARE_BLOCKING;
    // The caller's rectangle need not outlive the call.
    const bool hasRegion = region != nullptr;
    // Without a region the empty rectangle is just a filler: the manager is then given a null
    // pointer and never sees it.
    const AVRect copy = hasRegion ? *region : AVRect{};
    ResultCallback proxy =
        FirstAnswerOnly("OpenScreenshare", ResultCallback([this, last, hasRegion, done](int code, std::string text) {
                            PostUi([this, last, hasRegion, done, code, text = std::move(text)] {
                                VKLOG_INFO(kTag, kLogOpenAnswer, ShareStateName(last), code, text.c_str());
                                // 8209 is a failure here, unlike in the window open: the state
                                // goes back to exit and no event is fired.
                                if (code != 0) {
                                    shareState_ = last;
                                    InvokeResult(done, code, text);
                                    return;
                                }
                                shareState_ = hasRegion ? AV_SHARE_REGION_SCREEN_OK : AV_SHARE_FULL_SCREEN_OK;
                                InvokeResult(done, code, text);
                                OnDeviceOpened(hasRegion ? AV_DEV_REGION_SHARE : AV_DEV_FULL_SCREEN);
                            });
                        }));
    OnCurrentManager(proxy, [hasRegion, copy](AVDeviceMgrBase& manager, const ResultCallback& answer) {
        // The pointer leads to the callable's own copy, so it is good only while that callable
        // lives. A manager that needs the rectangle later has to copy it.
        manager.OpenScreenshare(hasRegion ? &copy : nullptr, answer);
    });
}

void AVService::CloseScreenshare(ResultCallback done) {
    // Waits, in 50 ms steps, while a share operation is in flight.
    RetryWhileBlocking([this](ResultCallback once) { CloseScreenshareOnce(std::move(once)); }, std::move(done));
}

// One attempt at closing. It answers -9999 while another operation runs, and CloseScreenshare then
// tries again.
void AVService::CloseScreenshareOnce(ResultCallback done) {
    VKLOG_INFO(kTag, kLogClose, RoomStateName(rmState_.load()), ShareStateName(shareState_));
    if (rmState_.load() != AV_ROOM_ENTER_OK) {
        InvokeResult(done, -1, kTextRoomBlocking);
        return;
    }
    // Closing when nothing is shared counts as success, so callers may close without first
    // checking for a share.
    if (shareState_ == AV_SHARE_EXIT_OK) {
        InvokeResult(done, 0, kTextShareExit);
        return;
    }
    if (shareState_ == AV_SHARE_BLOCKING) {
        InvokeResult(done, kBlocking, kTextShareBlocking);
        return;
    }
    // The state before the close says which share is ending. It selects the bit for the closed
    // event, the document case in the AV task, and the state to restore on failure.
    const int last = shareState_;
    shareState_ = AV_SHARE_BLOCKING;
    ResultCallback proxy =
        FirstAnswerOnly("_CloseScreenshare", ResultCallback([this, last, done](int code, std::string text) {
                            if (code == 0) {
                                VKLOG_INFO(kTag, kLogCloseAnswer, ShareStateName(last), code, text.c_str());
                            } else {
                                VKLOG_ERROR(kTag, kLogCloseAnswer, ShareStateName(last), code, text.c_str());
                            }
                            PostUi([this, last, done, code, text = std::move(text)] {
                                // With 9101, for example, the share is treated as closed, although
                                // the caller still gets 9101. Another failure restores the old
                                // state, so a later close can try again.
                                if (!ClosedByCode(code)) {
                                    shareState_ = last;
                                    VKLOG_ERROR(kTag, kLogCloseFailed, code, text.c_str());
                                    InvokeResult(done, code, text);
                                    return;
                                }
                                // The state is set before the event and the answer go out, so
                                // whoever reacts to either already finds the share closed and can
                                // open a new one. Here the event comes before the answer, whereas
                                // the opens answer first.
                                shareState_ = AV_SHARE_EXIT_OK;
                                OnDeviceClosed(ShareBit(last));
                                InvokeResult(done, code, text);
                            });
                        }));
    // The document kind is read inside the AV task because OpenDocOrBoard also writes it in one.
    // Reading it earlier, on the calling thread, would race with that write.
    PostAv([this, last, proxy] {
        // A document share of another kind than 0 captured nothing: there is nothing to close.
        if (last == AV_SHARE_DOC_OK && docShareKind_ != 0) {
            // The answer takes the same route as a real close, so the state still becomes exit and
            // the document's closed event is still fired.
            proxy(0, "");
            return;
        }
        // The manager is read when the task runs and not when the close was requested, so a change
        // of manager in between is respected.
        AVDeviceMgrBase* manager = curDeviceMgr_.load();
        if (manager == nullptr) {
            proxy(kNotImpl, kTextNotImpl);
            return;
        }
        manager->CloseScreenshare(proxy);
    });
}

// ----- document and whiteboard

void AVService::OpenShareDoc(AVWindow window, DocShareType kind, ResultCallback done) {
    OpenDocOrBoard(false, window, kind, std::move(done));
}

void AVService::OpenShareBoard(AVWindow window, ResultCallback done) {
    // A board has no document kind. The 0 is a filler that the shared code neither stores nor
    // tests for boards.
    OpenDocOrBoard(true, window, 0, std::move(done));
}

// Shared by both opens, which differ in their texts, final state and event bit. The room state is
// logged but not tested, so unlike the screen opens this one isn't refused outside a room.
void AVService::OpenDocOrBoard(bool board, AVWindow window, DocShareType kind, ResultCallback done) {
    // The number ties an Enter line to its Leave line in the log when several calls overlap.
    const std::string number = std::to_string(++operationCounter_);
    VKLOG_INFO(kTag, board ? kLogBoardEnter : kLogDocEnter, number.c_str(), static_cast<uintptr_t>(window),
               RoomStateName(rmState_.load()), ShareStateName(shareState_));
    // Refusals and results both go through this wrapper, so each answer writes its Leave line
    // before the caller hears it.
    ResultCallback leave = [board, number, done](int code, std::string text) {
        VKLOG_INFO(kTag, board ? kLogBoardLeave : kLogDocLeave, number.c_str(), code, text.c_str());
        InvokeResult(done, code, text);
    };
    // Also refuses while another operation is in flight, with the same -1 and text as for a share
    // that is already open.
    if (shareState_ != AV_SHARE_EXIT_OK) {
        leave(-1, board ? kTextBoardOpened : kTextDocOpened);
        return;
    }
    const int last = shareState_;
    shareState_ = AV_SHARE_BLOCKING;
    ResultCallback proxy = FirstAnswerOnly(board ? "OpenShareBoard" : "OpenShareDoc",
                                           ResultCallback([this, board, last, leave](int code, std::string text) {
                                               PostUi([this, board, last, leave, code, text = std::move(text)] {
                                                   // As with the window open, 8209 keeps the share, so
                                                   // that a later close still reaches the manager and
                                                   // ends the capture.
                                                   const bool opened = code == 0 || code == kStreamDisconnected;
                                                   if (!opened) {
                                                       shareState_ = last;
                                                       leave(code, text);
                                                       return;
                                                   }
                                                   // The state is set before the caller is answered and
                                                   // the event is fired, so both find the share open
                                                   // and closable.
                                                   shareState_ = board ? AV_SHARE_BOARD_OK : AV_SHARE_DOC_OK;
                                                   leave(code, text);
                                                   OnDeviceOpened(board ? AV_DEV_BOARD_SHARE : AV_DEV_DOC_SHARE);
                                               });
                                           }));
    PostAv([this, board, window, kind, proxy] {
        AVDeviceMgrBase* manager = curDeviceMgr_.load();
        const char* managerName = DeviceMgrName(manager);
        // Kept for the later close, which skips the manager when a document's kind isn't 0. A
        // board leaves the old value in place; that does no harm, because the close looks at it
        // only in the document state.
        if (!board) docShareKind_ = kind;
        VKLOG_INFO(kTag, board ? kLogBoardDispatch : kLogDocDispatch, managerName, RoomStateName(rmState_.load()));
        // Tested before the manager, because a document of such a kind needs no capture and opens
        // successfully even when there is no current manager.
        if (!board && kind != 0) {
            proxy(0, "");
            return;
        }
        if (manager == nullptr) {
            proxy(kNotImpl, kTextNotImpl);
            return;
        }
        // A board is captured through the same manager call as a document, so the manager isn't
        // told which of the two it is.
        manager->OpenShareDoc(window, proxy);
    });
}
