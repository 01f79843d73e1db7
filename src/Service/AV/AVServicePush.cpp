// The audio/video service's stream pushes: the camera stream and the one second stream (screen, window or media
// file), their push states, the refusals outside a room and while a push of the same kind runs, and the events of a
// push that the live back end breaks after it has started.
#include <memory>

#include "Module/InvokeResult.h"
#include "Service/AV/AVService.h"
#include "Util/Log.h"

namespace {

constexpr char kTag[] = "AVService";
constexpr char kLogEntry[] = "%s m_rmState = %s";
constexpr char kLogEntryShare[] = "%s m_rmState = %s, m_shareState = %s";
constexpr char kLogEntryCamera[] = "%s m_rmState = %s, m_camPushState = %s";
constexpr char kLogProxy[] = "%s|cbProxy|Dispatch. code = %d, msg = %s";
constexpr char kLogBreak[] = "%s OnRoomDisconnectEvent m_pCurDeviceMgr = %s, code = %d, msg = %s, m_rmState = %s";
constexpr char kLogLateAnswer[] = "%s answered again after its result, dropped: code = %d, msg = %s";

constexpr char kTextRoomBlocking[] = "room operator is blocking";
constexpr char kTextNotImpl[] = "not impl";

constexpr int kStreamDisconnected = NS_VelkanliveSdk::SdkCode::kStreamDisconnected;
constexpr int kBlocking = -9999;
constexpr int kStartNotImpl = 8204;
constexpr int kStopNotImpl = 8304;

}  // namespace

// One push operation: the state it tests and changes, its immediate answers, the manager operation it calls and what
// it does when the back end breaks the push after it has started.
struct AVService::PushOp {
    enum class Entry { kPlain, kShare, kCamera };  // which state its entry line also names

    const char* name;
    bool camera;          // m_camPushState, else m_secondPushState
    bool start;           // success sets 1 and the resting state is 1; a stop's are 0
    int restingCode = 0;  // the answer while the state already is the resting state
    const char* restingText;
    int blockingCode = 0;  // the answer while the state is blocking
    const char* blockingText;
    void (AVDeviceMgrBase::*call)(ResultCallback);
    Entry entry = Entry::kPlain;
    bool settleOnReporter = false;    // settles and answers on the thread that reports the manager's result
    const char* breakLine = nullptr;  // a later 8209 of a start: its log line's front; null for none
    bool breakDisconnects = false;    // a later 8209 fires OnRoomDisconnectEvent, else OnSharePushStop
    int openedBit = 0;                // fired with OnDeviceOpened after a successful start; 0 for none
};

namespace {

using PushOp = AVService::PushOp;

const PushOp kStartCamera{.name = "StartPushCameraStream",
                          .camera = true,
                          .start = true,
                          .restingText = "camera is pushing",
                          .blockingText = "pushstream is blocking",
                          .call = &AVDeviceMgrBase::StartPushCameraStream,
                          .breakLine = "Camera stream stop",
                          .breakDisconnects = true};
const PushOp kStopCamera{.name = "StopPushCameraStream",
                         .camera = true,
                         .start = false,
                         .restingText = "pushstream is stop",
                         .blockingCode = kBlocking,
                         .blockingText = "pushstream is blocking",
                         .call = &AVDeviceMgrBase::StopPushCameraStream,
                         .entry = PushOp::Entry::kCamera};
const PushOp kStartScreen{.name = "StartPushScreenStream",
                          .camera = false,
                          .start = true,
                          .restingText = "screen is pushing",
                          .blockingCode = kBlocking,
                          .blockingText = "screen is blocking",
                          .call = &AVDeviceMgrBase::StartPushScreenStream,
                          .breakLine = "screen stream stop"};
const PushOp kStopScreen{.name = "StopPushScreenStream",
                         .camera = false,
                         .start = false,
                         .restingText = "screen push is stop",
                         .blockingCode = kBlocking,
                         .blockingText = "screen push is blocking",
                         .call = &AVDeviceMgrBase::StopPushScreenStream,
                         .settleOnReporter = true};
const PushOp kStartWindow{.name = "StartPushWindowStream",
                          .camera = false,
                          .start = true,
                          .restingText = "window is pushing",
                          .blockingCode = kBlocking,
                          .blockingText = "window push is blocking",
                          .call = &AVDeviceMgrBase::StartPushWindowStream,
                          .breakLine = "window stream stop"};
const PushOp kStopWindow{.name = "StopPushWindowStream",
                         .camera = false,
                         .start = false,
                         .restingText = "window push is stop",
                         .blockingCode = kBlocking,
                         .blockingText = "window push is blocking",
                         .call = &AVDeviceMgrBase::StopPushWindowStream};
const PushOp kStartMedia{.name = "StartPushMediaStream",
                         .camera = false,
                         .start = true,
                         .restingText = "media file is not open",
                         .blockingCode = kBlocking,
                         .blockingText = "media file is not open",
                         .call = &AVDeviceMgrBase::StartPushMediaStream,
                         .entry = PushOp::Entry::kShare,
                         .openedBit = AV_DEV_MEDIA_FILE};

}  // namespace

void AVService::StartPushCameraStream(ResultCallback done) { Push(kStartCamera, std::move(done)); }

void AVService::StopPushCameraStream(ResultCallback done) {
    // Waits, in 50 ms steps, while a start or stop of the camera push is in flight.
    RetryWhileBlocking([this](ResultCallback once) { Push(kStopCamera, std::move(once)); }, std::move(done));
}

void AVService::StartPushScreenStream(ResultCallback done) { Push(kStartScreen, std::move(done)); }
void AVService::StopPushScreenStream(ResultCallback done) { Push(kStopScreen, std::move(done)); }
void AVService::StartPushWindowStream(ResultCallback done) { Push(kStartWindow, std::move(done)); }
void AVService::StopPushWindowStream(ResultCallback done) { Push(kStopWindow, std::move(done)); }
void AVService::StartPushMediaStream(ResultCallback done) { Push(kStartMedia, std::move(done)); }

void AVService::Push(const PushOp& op, ResultCallback done) {
    std::atomic<int>& state = op.camera ? camPushState_ : secondPushState_;
    const char* room = RoomStateName(rmState_.load());
    switch (op.entry) {
        case PushOp::Entry::kShare:
            VKLOG_INFO(kTag, kLogEntryShare, op.name, room, ShareStateName(shareState_));
            break;
        case PushOp::Entry::kCamera:
            VKLOG_INFO(kTag, kLogEntryCamera, op.name, room, CameraPushStateName(state.load()));
            break;
        case PushOp::Entry::kPlain:
            VKLOG_INFO(kTag, kLogEntry, op.name, room);
            break;
    }
    if (rmState_.load() != AV_ROOM_ENTER_OK) {
        InvokeResult(done, -1, kTextRoomBlocking);
        return;
    }
    // The UI thread (the controller) and the AV thread (the room manager) both call these: the test and the change
    // to blocking are one step, so exactly one of two racing callers goes on.
    const int resting = op.start ? AVCAMERA_PUSH_START : AVCAMERA_PUSH_STOP;
    int last = state.load();
    for (;;) {
        if (last == resting) {
            InvokeResult(done, op.restingCode, op.restingText);
            return;
        }
        if (last == AVCAMERA_PUSH_BLOCKING) {
            InvokeResult(done, op.blockingCode, op.blockingText);
            return;
        }
        if (state.compare_exchange_weak(last, AVCAMERA_PUSH_BLOCKING)) break;
    }
    ResultCallback proxy = PushProxy(op, last, std::move(done));
    PostAv([this, &op, proxy] {
        AVDeviceMgrBase* manager = curDeviceMgr_.load();
        if (manager == nullptr) {
            proxy(op.start ? kStartNotImpl : kStopNotImpl, kTextNotImpl);
            return;
        }
        (manager->*op.call)(proxy);
    });
}

ResultCallback AVService::PushProxy(const PushOp& op, int last, ResultCallback done) {
    // A started push keeps this proxy with the manager: the first answer is the result, a later 8209 is a break.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    base::WeakToken::Ref alive = AliveToken();
    return [this, &op, last, done, answered, alive](int code, std::string text) {
        const bool first = !answered->exchange(true);
        if (code != 0) {
            VKLOG_ERROR(kTag, kLogProxy, op.name, code, text.c_str());
        } else {
            VKLOG_INFO(kTag, kLogProxy, op.name, code, text.c_str());
        }
        if (op.settleOnReporter) {
            if (!first || !alive.IsValid()) return;
            SettlePush(op, last, code);
            InvokeResult(done, code, text);
            return;
        }
        PostUi([this, &op, last, done, first, code, text] {
            if (!first) {
                OnPushAnsweredAgain(op, code, text);
                return;
            }
            SettlePush(op, last, code);
            InvokeResult(done, code, text);
            if (code == 0 && op.openedBit != 0) OnDeviceOpened(op.openedBit);
        });
    };
}

void AVService::SettlePush(const PushOp& op, int last, int code) {
    std::atomic<int>& state = op.camera ? camPushState_ : secondPushState_;
    if (code != 0) {
        state.store(last);
        return;
    }
    state.store(op.start ? AVCAMERA_PUSH_START : AVCAMERA_PUSH_STOP);
}

void AVService::OnPushAnsweredAgain(const PushOp& op, int code, const std::string& text) {
    // Only the back end's break of a running push comes again; its state stays until a stop runs.
    if (!op.start || code != kStreamDisconnected) {
        VKLOG_ERROR(kTag, kLogLateAnswer, op.name, code, text.c_str());
        return;
    }
    if (op.breakLine != nullptr)
        VKLOG_INFO(kTag, kLogBreak, op.breakLine, DeviceMgrName(curDeviceMgr_.load()), code, text.c_str(),
                   RoomStateName(rmState_.load()));
    if (op.breakDisconnects) {
        OnRoomDisconnectEvent(code, text);
    } else {
        OnSharePushStop();
    }
}
