// The devices of the user's own play: the device-list check, opening camera and microphone before the
// camera push, closing shares, media, accompaniment and microphone in one joined step, the open request of the
// audio/video service, and the failure box that names a device.
#include "Manager/Room/RoomDevices.h"

#include <memory>
#include <string>

#include "Manager/IWndManager.h"
#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/IRoomLeave.h"
#include "Manager/Room/RoomServices.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "UI/Login/LoadingLoginSecretWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/View/IRoomView.h"
#include "Util/Log.h"
#include "base/WhenAllTask.h"
#include "whiteboard/IDoc.h"

namespace {

constexpr const char* kTag = "LiveRoom";

// An empty callback is allowed, so callers such as ShowFailureBox can pass nullptr when they want
// no answer.
void Complete(const IRoomDevices::ResultCallback& done, int code, const std::string& text) {
    if (done) done(code, text);
}

// Open and close flags are two separate sets, one read by OpenDevices and the other by
// CloseDevices. 0x40 means the microphone in both, but the other bits differ, so a mask built for
// one must not be handed to the other.
constexpr int kOpenCamera = 0x01;
constexpr int kOpenMic = 0x40;
constexpr int kOpenCameraHidden = 0x100;
constexpr int kCloseShare = 0x04;
constexpr int kCloseMedia = 0x10;
constexpr int kCloseAccompany = 0x20;
constexpr int kCloseMic = 0x40;

// The negative codes answer CheckDevicesList. The positive ones 21, 84 and 50 answer OpenDevices,
// and DeviceFailureText has a text of its own for those three only.
constexpr int kNoMicList = -2;
constexpr int kNoCameraList = -1;
constexpr int kCameraFailed = 21;
constexpr int kMicFailed = 84;
constexpr int kPushFailed = 50;
constexpr int kShareStateDocument = 8;

constexpr const char* kKeyCamera = "av.device.curCamera";
constexpr const char* kKeyMic = "av.device.curMic";

constexpr const char* kTextNoMicFlag = "not open device";
constexpr const wchar_t* kTextCameraFailed = L"请检查您的摄像头是否正常,请稍后重试";
constexpr const wchar_t* kTextMicFailed = L"请检查您的麦克风是否正常,请稍后重试";
constexpr const wchar_t* kTextPushFailed = L"推流失败,网络不好，请切换网络或重试";
constexpr const wchar_t* kTextOpenFailed = L"打开设备失败";

constexpr const char* kLogMicVolume = "OpenDevices set mic volume :%d";
constexpr const char* kLogOpenDevices = "Open Device And Push groupStatus:%d";
constexpr const char* kLogPushOk = "lianmai Viewer push stream ok. type:%04X group:%d";

// A missing config or store reads as an empty string, like an unset key, so callers need no null
// checks of their own.
std::string Setting(IConfig* config, const char* key) {
    ConfigStore* store = config ? config->GlobalStore() : nullptr;
    return store ? store->Find(key, "") : std::string();
}

// A join whose completion answers the first failing code (or 0) with an empty text.
std::shared_ptr<WhenAllTask> CodeJoin(IRoomDevices::ResultCallback done) {
    return WhenAllTask::Create([done = std::move(done)](int code, std::string) {
        if (done) done(code, std::string());
    });
}

}  // namespace

// The host is kept by reference and has to outlive this object.
RoomDevices::RoomDevices(IRoomHost& host) : host_(host) {}

RoomDevices::~RoomDevices() = default;

// Answers 0 when the lists asked for could be read, otherwise -2 for microphones or -1 for
// cameras. Cameras are queried only for `what` 1; any other value checks microphones alone.
void RoomDevices::CheckDevicesList(int what, ResultCallback done) {
    thread_.Check();
    auto join = CodeJoin(std::move(done));
    if (!host_.Services().av) {
        join->AddResult(kNoMicList);
        join->SetTotal(1);
        return;
    }
    // The service's own error code is dropped, so the caller learns only which kind of device
    // failed.
    host_.Services().av->GetMicList([join](int code, std::string) { join->AddResult(code == 0 ? 0 : kNoMicList); });
    int count = 1;
    if (what == 1) {
        ++count;
        host_.Services().av->GetCameraList(
            [join](int code, std::string) { join->AddResult(code == 0 ? 0 : kNoCameraList); });
    }
    // The total is set after the requests, when it is known to be 1 or 2, so the join has to
    // accept results that arrive before it.
    join->SetTotal(count);
}

// Runs camera, microphone and push in sequence through two joins: `camera` gates the microphone
// step, and `opened` takes one result for the whole chain. The first step to fail ends it with 21,
// 84 or 50.
void RoomDevices::OpenDevices(int flags, ResultCallback done) {
    thread_.Check();
    // The microphone is mandatory: flags 0x01 alone are answered with 50 at once, before any
    // device is touched or the opening flag is set.
    if ((flags & kOpenMic) == 0) {
        Complete(done, kPushFailed, kTextNoMicFlag);
        return;
    }
    auto opened = CodeJoin(std::move(done));
    m_bOpeningDevices = true;
    base::WeakToken::Ref alive = alive_.Token();

    // The microphone after the camera, then the volume kept for the new device, then the push.
    auto openMic = [this, alive, opened] {
        const std::string micId = Setting(host_.Services().config, kKeyMic);
        host_.PostUi([this, alive, opened, micId] {
            // Services are looked up again when the posted step runs, since they may have gone
            // since the request. The join is shared, so it can still be answered when the object
            // no longer exists.
            if (!alive.IsValid() || !host_.Services().av) return opened->AddResult(kMicFailed);
            const ChatRoomDetail* room = host_.CurRoom();
            // Having no current room counts the same as being outside any discussion.
            const bool business = !room || room->discussStatus == Discuss_None;
            host_.Services().av->OpenMic(micId, business, true, [this, alive, opened](int code, std::string) {
                if (!alive.IsValid() || !host_.Services().av) return opened->AddResult(kMicFailed);
                // Cleared before the code is examined, so a refused microphone ends the opening
                // state too. The push is not covered: IsOpeningDevices is already false while it
                // is pending.
                m_bOpeningDevices = false;
                if (code != 0) return opened->AddResult(kMicFailed);
                const unsigned volume = host_.Services().av->GetMicVolume();
                host_.Services().av->SetMicVolume(volume);
                VKLOG_INFO(kTag, kLogMicVolume, static_cast<int>(volume));
                host_.Services().av->StartPushCameraStream(
                    [opened](int pushCode, std::string) { opened->AddResult(pushCode == 0 ? 0 : kPushFailed); });
            });
        });
    };
    auto camera = WhenAllTask::Create([this, alive, opened, openMic](int code, std::string) {
        if (code == 0) return openMic();
        if (alive.IsValid()) m_bOpeningDevices = false;
        opened->AddResult(kCameraFailed);
    });

    // The visible camera wins when both camera bits are set: 0x141 opens it shown, 0x140 hidden.
    const bool shown = (flags & kOpenCamera) != 0;
    const bool hidden = !shown && (flags & kOpenCameraHidden) != 0;
    if (shown || hidden) {
        const std::string cameraId = Setting(host_.Services().config, kKeyCamera);
        host_.PostUi([this, alive, camera, cameraId, hidden] {
            if (!alive.IsValid() || !host_.Services().av) return camera->AddResult(kCameraFailed);
            CameraCallback answered = [this, alive, camera](int code, std::string, std::string openedId) {
                // Only a successful open that reports an id updates the setting, so a failure
                // keeps the earlier choice for the next attempt.
                if (code == 0 && alive.IsValid() && !openedId.empty() && host_.Services().config &&
                    host_.Services().config->GlobalStore()) {
                    host_.Services().config->GlobalStore()->SetString(kKeyCamera, openedId);
                }
                camera->AddResult(code == 0 ? 0 : kCameraFailed);
            };
            if (hidden) {
                host_.Services().av->OpenCameraWithHide(cameraId, true, std::move(answered));
            } else {
                host_.Services().av->OpenCamera(cameraId, true, std::move(answered));
            }
        });
    }
    // With no camera requested the total is 0, and the join is relied on to complete with code 0,
    // which starts the microphone step.
    camera->SetTotal(shown || hidden ? 1 : 0);
    opened->SetTotal(1);
}

// Each requested close owes the join exactly one result, and `count` must match that number or
// `done` would come early or not at all. Flags 0x14 with a room and chat service wait for three:
// share, media and the page flow.
void RoomDevices::CloseDevices(int flags, ResultCallback done) {
    thread_.Check();
    auto closed = CodeJoin(std::move(done));
    base::WeakToken::Ref alive = alive_.Token();
    int count = 0;
    bool closeFlow = true;
    if (flags & kCloseShare) {
        ++count;
        host_.PostUi([this, alive, closed] {
            // The step was already counted, so it must answer even when it can do nothing.
            if (!alive.IsValid() || !host_.Services().av) return closed->AddResult(-1);
            if (host_.Services().av->GetShareState(true) == kShareStateDocument) {
                // A document share also ends its page flow on the platform, and the document unless the courseware
                // manager still shows it.
                const ChatRoomDetail* room = host_.CurRoom();
                // This request's answer is ignored and not counted; only CloseScreenshare below
                // decides the step's result.
                if (room && host_.Services().chatRoom) {
                    host_.Services().chatRoom->CloseWebFile(
                        room->roomId, host_.Services().doc ? host_.Services().doc->CurrentDocId() : std::string(),
                        [](int, std::string) {});
                }
                if (!host_.HasCoursewareWnd() && host_.Services().doc) host_.Services().doc->Close();
            }
            host_.Services().av->CloseScreenshare(closed->TaskCallback());
        });
    }
    if (flags & kCloseMedia) {
        ++count;
        host_.PostUi([this, alive, closed] {
            if (!alive.IsValid() || !host_.Services().av) return closed->AddResult(-1);
            // Both media flags are cleared whatever the code, and before the join is answered, so
            // `done` already sees them off.
            host_.Services().av->CloseMediaShare([this, alive, closed](int code, std::string) {
                if (alive.IsValid()) {
                    host_.SetMediaSharing(false);
                    host_.SetPushMedia(false);
                }
                closed->AddResult(code);
            });
        });
    }
    // Closing the accompaniment suppresses the page flow close below: flags 0x24 wait for two
    // results, not three.
    if (flags & kCloseAccompany) {
        ++count;
        closeFlow = false;
        host_.PostUi([this, alive, closed] {
            if (!alive.IsValid() || !host_.Services().av) return closed->AddResult(-1);
            host_.Services().av->CloseAccompany(closed->TaskCallback());
        });
    }
    if (flags & kCloseMic) {
        ++count;
        host_.PostUi([this, alive, closed] {
            if (!alive.IsValid() || !host_.Services().av) return closed->AddResult(-1);
            host_.Services().av->CloseMic(closed->TaskCallback());
        });
    }
    const ChatRoomDetail* room = host_.CurRoom();
    // Unlike the device steps, this call is made directly, and it is counted only when it is
    // really made.
    if (closeFlow && room && host_.Services().chatRoom) {
        ++count;
        host_.Services().chatRoom->CloseWebFileFlow(room->roomId, closed->TaskCallback());
    }
    closed->SetTotal(count);
}

// Picks the flags from the room's state. In live mode 0 outside a discussion, no camera request
// and group status 0 give 0x140, a hidden camera; otherwise 0x41. The speech stage gives 0x41 only
// with `withCamera`; the remaining cases open the microphone alone, 0x40.
void RoomDevices::OnOpenDevices(bool withCamera) {
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room) return;
    // Copied because the callback below runs later, when the room may have changed or gone; muting
    // follows the stage at request time.
    const int status = room->discussStatus;
    VKLOG_INFO(kTag, kLogOpenDevices, status);
    int flags = kOpenMic;
    if (room->liveMode == 0) {
        if (status == Discuss_None) {
            flags |= (withCamera || host_.GroupStatus() != 0) ? kOpenCamera : kOpenCameraHidden;
        } else if (status == Discuss_Speech && withCamera) {
            flags |= kOpenCamera;
        }
    }
    OpenDevices(flags, [this, alive = alive_.Token(), flags, status](int code, const std::string&) {
        if (!alive.IsValid()) return;
        if (code == 0) {
            VKLOG_INFO(kTag, kLogPushOk, static_cast<unsigned>(flags), status);
            // In the speech stage a guest starts muted.
            if (status == Discuss_Speech && host_.Services().av) host_.Services().av->SetMicMute(true);
            return;
        }
        host_.Leave().PauseLiveRoomInner([](int, const std::string&) {}, Pause_Normal);
        ShowFailureBox(DeviceFailureText(code), nullptr);
        host_.SetBusy(false);
    });
}

// Unlisted codes, including the list check's -1 and -2, get the general text. The pointers refer
// to string literals and stay valid.
const wchar_t* RoomDevices::DeviceFailureText(int code) const {
    return code == kCameraFailed ? kTextCameraFailed
           : code == kMicFailed  ? kTextMicFailed
           : code == kPushFailed ? kTextPushFailed
                                 : kTextOpenFailed;
}

void RoomDevices::ShowFailureBox(const std::wstring& text, ResultCallback followUp) {
    thread_.Check();
    // The text is captured by copy, as the caller's reference may be gone when the posted step
    // runs.
    host_.PostUi([this, alive = alive_.Token(), text, followUp = std::move(followUp)] {
        if (!text.empty() && alive.IsValid()) {
            if (host_.Services().wndManager) {
                if (const WndEntry* loading =
                        host_.Services().wndManager->FindWnd(IWndManager::KeyOf<LoadingLoginSecretWnd>())) {
                    if (loading->wnd) loading->wnd->Close();
                }
            }
            MyMsgBox::Show(host_.View() ? host_.View()->GetHwnd() : nullptr, text, L"", 0);
        }
        // Outside the condition on purpose: the follow-up runs with code 0 even when the text is
        // empty or the object is gone, so a caller can chain on it without a box.
        Complete(followUp, 0, "");
    });
}
