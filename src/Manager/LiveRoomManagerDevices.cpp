// The controller's devices of the user's own play: the device-list check, opening camera and microphone before the
// camera push, closing shares, media, accompaniment and microphone in one joined step, the open request of the
// audio/video service, and the failure box that names a device.
#include <memory>
#include <string>

#include "Manager/IWndManager.h"
#include "Manager/LiveRoomManager.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "UI/Login/LoadingLoginSecretWnd.h"
#include "UI/MainWnd.h"
#include "UI/MyMsgBox.h"
#include "Util/Log.h"
#include "base/WhenAllTask.h"
#include "whiteboard/IDoc.h"

namespace {

// Device work here is asynchronous and joined: a method starts its requests, their codes go to a
// shared WhenAllTask, and the join's total is set last. Opening is a chain of camera, microphone
// and push in which a failed step ends the chain with its own code, while closing starts its parts
// side by side. OnOpenDevices picks the open flags from the room's live mode and discussion stage,
// and on failure pauses the live and shows the text for the code. Work posted to the UI holds a
// weak token of the manager and tests it before touching the services.
constexpr const char* kTag = "LiveRoom";

constexpr int kOpenCamera = 0x01;
constexpr int kOpenMic = 0x40;
constexpr int kOpenCameraHidden = 0x100;
constexpr int kCloseShare = 0x04;
constexpr int kCloseMedia = 0x10;
constexpr int kCloseAccompany = 0x20;
constexpr int kCloseMic = 0x40;

// The two negative codes answer CheckDevicesList. 21, 84 and 50 answer OpenDevices and are the
// ones DeviceFailureText knows, so a new code there needs its own text or falls back to the
// general one.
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

// A missing config, a missing store and an unset key all give an empty id, which the open calls
// then receive as the device id.
std::string Setting(IConfig* config, const char* key) {
    ConfigStore* store = config ? config->GlobalStore() : nullptr;
    return store ? store->Find(key, "") : std::string();
}

// A join whose completion answers the first failing code (or 0) with an empty text.
std::shared_ptr<WhenAllTask> CodeJoin(ILiveRoomManager::ResultCallback done) {
    return WhenAllTask::Create([done = std::move(done)](int code, std::string) {
        if (done) done(code, std::string());
    });
}

}  // namespace

// The microphone list is queried for each value of what, the camera list only for 1. A failed
// query is mapped to -2 or -1 whatever the service's own code was; if both fail, the one that
// answers first decides the result.
void LiveRoomManager::CheckDevicesList(int what, ResultCallback done) {
    thread_.Check();
    auto join = CodeJoin(std::move(done));
    if (!svc_.av) {
        // The result is added before the total is known, so the join has to accept results in
        // either order. The queries below rely on this too, as they may answer before SetTotal.
        join->AddResult(kNoMicList);
        join->SetTotal(1);
        return;
    }
    svc_.av->GetMicList([join](int code, std::string) { join->AddResult(code == 0 ? 0 : kNoMicList); });
    int count = 1;
    if (what == 1) {
        ++count;
        svc_.av->GetCameraList([join](int code, std::string) { join->AddResult(code == 0 ? 0 : kNoCameraList); });
    }
    join->SetTotal(count);
}

// Needs the microphone bit; without it nothing is opened and the answer is 50. Otherwise the
// camera join runs first and its success starts openMic, whose success starts the push. The caller
// gets 0 only after the push succeeded, else 21, 84 or 50 for the step that failed.
void LiveRoomManager::OpenDevices(int flags, ResultCallback done) {
    thread_.Check();
    if ((flags & kOpenMic) == 0) {
        Complete(done, kPushFailed, kTextNoMicFlag);
        return;
    }
    auto opened = CodeJoin(std::move(done));
    m_bOpeningDevices = true;
    base::WeakToken::Ref alive = alive_.Token();

    // The microphone after the camera, then the volume kept for the new device, then the push.
    auto openMic = [this, alive, opened] {
        const std::string micId = Setting(svc_.config, kKeyMic);
        PostUi([this, alive, opened, micId] {
            if (!alive.IsValid() || !svc_.av) return opened->AddResult(kMicFailed);
            const ChatRoomDetail* room = CurRoom();
            // True with no room at all as well as in a room without a discussion.
            const bool business = !room || room->discussStatus == Discuss_None;
            svc_.av->OpenMic(micId, business, true, [this, alive, opened](int code, std::string) {
                if (!alive.IsValid() || !svc_.av) return opened->AddResult(kMicFailed);
                // Cleared as soon as the microphone answers, for success and failure alike, so the
                // flag does not cover the push that follows.
                m_bOpeningDevices = false;
                if (code != 0) return opened->AddResult(kMicFailed);
                const unsigned volume = svc_.av->GetMicVolume();
                svc_.av->SetMicVolume(volume);
                VKLOG_INFO(kTag, kLogMicVolume, static_cast<int>(volume));
                svc_.av->StartPushCameraStream(
                    [opened](int pushCode, std::string) { opened->AddResult(pushCode == 0 ? 0 : kPushFailed); });
            });
        });
    };
    auto camera = WhenAllTask::Create([this, alive, opened, openMic](int code, std::string) {
        if (code == 0) return openMic();
        if (alive.IsValid()) m_bOpeningDevices = false;
        opened->AddResult(kCameraFailed);
    });

    // The visible camera wins when both bits are set: 0x141 gives shown true and hidden false,
    // 0x140 gives hidden, and 0x40 opens no camera.
    const bool shown = (flags & kOpenCamera) != 0;
    const bool hidden = !shown && (flags & kOpenCameraHidden) != 0;
    if (shown || hidden) {
        const std::string cameraId = Setting(svc_.config, kKeyCamera);
        PostUi([this, alive, camera, cameraId, hidden] {
            if (!alive.IsValid() || !svc_.av) return camera->AddResult(kCameraFailed);
            CameraCallback answered = [this, alive, camera](int code, std::string, std::string openedId) {
                // The id the service reports replaces the stored one, so the next opening asks for
                // the camera that really opened. A failure or an empty id leaves the stored choice
                // as it was.
                if (code == 0 && alive.IsValid() && !openedId.empty() && svc_.config && svc_.config->GlobalStore()) {
                    svc_.config->GlobalStore()->SetString(kKeyCamera, openedId);
                }
                camera->AddResult(code == 0 ? 0 : kCameraFailed);
            };
            if (hidden) {
                svc_.av->OpenCameraWithHide(cameraId, true, std::move(answered));
            } else {
                svc_.av->OpenCamera(cameraId, true, std::move(answered));
            }
        });
    }
    // With no camera wanted the total is 0, and the code relies on such a join completing with 0
    // to reach the microphone step.
    camera->SetTotal(shown || hidden ? 1 : 0);
    // One result is enough for the whole chain, since each way through it adds exactly one to this
    // join.
    opened->SetTotal(1);
}

// Each chosen part raises count and later adds one result, and a part that finds the manager or
// the audio/video service gone adds -1 instead of leaving the join waiting. In a room, 0x41 counts
// 2 (microphone and web-file flow), while 0x75 counts 4 (share, media, accompaniment, microphone)
// and leaves the flow alone. done may be null, as CodeJoin tests it.
void LiveRoomManager::CloseDevices(int flags, ResultCallback done) {
    thread_.Check();
    auto closed = CodeJoin(std::move(done));
    base::WeakToken::Ref alive = alive_.Token();
    int count = 0;
    bool closeFlow = true;
    if (flags & kCloseShare) {
        ++count;
        PostUi([this, alive, closed] {
            if (!alive.IsValid() || !svc_.av) return closed->AddResult(-1);
            // The state has to be read before CloseScreenshare below ends the share it describes.
            if (svc_.av->GetShareState(true) == kShareStateDocument) {
                // A document share also ends its page flow on the platform, and the document unless the courseware
                // manager still shows it.
                const ChatRoomDetail* room = CurRoom();
                if (room && svc_.chatRoom) {
                    // This request is not counted in the join: its empty callback drops the
                    // answer, so a refusal does not affect the caller's result.
                    svc_.chatRoom->CloseWebFile(room->roomId, svc_.doc ? svc_.doc->CurrentDocId() : std::string(),
                                                [](int, std::string) {});
                }
                if (!m_pCoursewareWnd && svc_.doc) svc_.doc->Close();
            }
            svc_.av->CloseScreenshare(closed->TaskCallback());
        });
    }
    if (flags & kCloseMedia) {
        ++count;
        PostUi([this, alive, closed] {
            if (!alive.IsValid() || !svc_.av) return closed->AddResult(-1);
            svc_.av->CloseMediaShare([this, alive, closed](int code, std::string) {
                // The sharing state is cleared whatever the code, so a failed close still leaves
                // the manager regarding media as not shared; the caller learns of the failure
                // through the join.
                if (alive.IsValid()) {
                    SetMediaSharing(false);
                    SetPushMedia(false);
                }
                closed->AddResult(code);
            });
        });
    }
    if (flags & kCloseAccompany) {
        ++count;
        // Closing the accompaniment is the one choice that keeps the room's web-file flow open.
        closeFlow = false;
        PostUi([this, alive, closed] {
            if (!alive.IsValid() || !svc_.av) return closed->AddResult(-1);
            svc_.av->CloseAccompany(closed->TaskCallback());
        });
    }
    if (flags & kCloseMic) {
        ++count;
        PostUi([this, alive, closed] {
            if (!alive.IsValid() || !svc_.av) return closed->AddResult(-1);
            svc_.av->CloseMic(closed->TaskCallback());
        });
    }
    const ChatRoomDetail* room = CurRoom();
    if (closeFlow && room && svc_.chatRoom) {
        ++count;
        svc_.chatRoom->CloseWebFileFlow(room->roomId, closed->TaskCallback());
    }
    closed->SetTotal(count);
}

// With live mode 0 and no discussion, withCamera or a nonzero m_groupStatus gives 0x41, otherwise
// 0x140 opens the camera hidden. In the speech stage withCamera gives 0x41, and the remaining
// cases open the microphone alone with 0x40.
void LiveRoomManager::OnOpenDevices(bool withCamera) {
    const ChatRoomDetail* room = CurRoom();
    if (!room) return;
    const int status = room->discussStatus;
    VKLOG_INFO(kTag, kLogOpenDevices, status);
    int flags = kOpenMic;
    if (room->liveMode == 0) {
        if (status == Discuss_None) {
            flags |= (withCamera || m_groupStatus != 0) ? kOpenCamera : kOpenCameraHidden;
        } else if (status == Discuss_Speech && withCamera) {
            flags |= kOpenCamera;
        }
    }
    // The stage is captured at the request, so muting follows the stage in which opening began,
    // even if the discussion has moved on since.
    OpenDevices(flags, [this, alive = alive_.Token(), flags, status](int code, const std::string&) {
        if (!alive.IsValid()) return;
        if (code == 0) {
            VKLOG_INFO(kTag, kLogPushOk, static_cast<unsigned>(flags), status);
            // In the speech stage a guest starts muted.
            if (status == Discuss_Speech && svc_.av) svc_.av->SetMicMute(true);
            return;
        }
        PauseLiveRoomInner([](int, const std::string&) {}, Pause_Normal);
        ShowFailureBox(DeviceFailureText(code), nullptr);
        // Only the failure path releases the busy mark here; after success it is left as it is.
        m_bBusy = false;
    });
}

const wchar_t* LiveRoomManager::DeviceFailureText(int code) {
    return code == kCameraFailed ? kTextCameraFailed
           : code == kMicFailed  ? kTextMicFailed
           : code == kPushFailed ? kTextPushFailed
                                 : kTextOpenFailed;
}

// Posts the box to the UI, so the caller goes on before it shows. An empty text shows nothing and
// closes nothing, but followUp still runs with code 0; after a box it runs once the user has
// answered.
void LiveRoomManager::ShowFailureBox(const std::wstring& text, ResultCallback followUp) {
    thread_.Check();
    PostUi([this, alive = alive_.Token(), text, followUp = std::move(followUp)] {
        if (!text.empty() && alive.IsValid()) {
            if (svc_.wndManager) {
                // The loading window is closed first, so that it does not stay up beside the
                // message.
                if (const WndEntry* loading = svc_.wndManager->FindWnd(IWndManager::KeyOf<LoadingLoginSecretWnd>())) {
                    if (loading->wnd) loading->wnd->Close();
                }
            }
            MyMsgBox::Show(m_pMainWnd ? m_pMainWnd->GetHwnd() : nullptr, text, L"", 0);
        }
        Complete(followUp, 0, "");
    });
}
