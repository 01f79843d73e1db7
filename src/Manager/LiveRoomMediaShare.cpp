// The live room's media shares and volumes: a local media file or an http(s) address played into the live (probed
// against the limits of a shared file first), its play, pause and seek and its progress timer, a player program's
// sound as accompaniment, and the microphone and speaker volumes, with the microphone muted while either plays.
#include <cstdio>
#include <string>
#include <utility>

#include "Manager/LiveRoomManager.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Timer/ITimer.h"
#include "UI/MyMsgBox.h"
#include "UI/View/IRoomView.h"
#include "Util/Log.h"
#include "base/TextConv.h"
#include "vk_sdk/AvSdkByVK.h"

namespace {

constexpr const char* kTag = "LiveRoom";

// Names the media share to ConfirmStopShare before a new file is played.
constexpr int kShareMedia = 32;
// The GetShareState value that ShareMediaProcessOff needs to see before it closes the
// accompaniment.
constexpr int kAccompanyOpen = 64;
constexpr int kFlowMedia = 6;
constexpr int kProgressMs = 500;
// Playback states the media share reports, and the push state of a stopped push.
constexpr int kMediaPlaying = 1;
constexpr int kMediaPaused = 2;
constexpr int kPushStopped = 0;
// Media commands.
constexpr int kCmdPlay = 0;
constexpr int kCmdPause = 1;
constexpr int kCmdSeek = 2;
// Limits of a shared file: 720p, and 2000 kbit/s for files with video.
constexpr int kMaxBitrateKbps = 2000;
// The limit is an area of 921600 pixels, not a width and a height, so a 720x1280 portrait file
// passes as well. The LL suffix makes the product a long long.
constexpr long long kMaxPixels = 1280LL * 720;

constexpr const wchar_t* kTitleTip = L"提示";
constexpr const wchar_t* kTextUnreadable = L"无法解析当前文件";
// The three numbers are filled in by MediaLimitText in this order: width, height, bitrate.
constexpr const wchar_t* kTextTooLarge =
    L"您分享的文件分辨率或码率过高(分辨率为%d*%d,码率为%dKbps),可能出现卡顿,建议分辨率不高于720p(1280*720),码率不高于"
    L"2000Kbps.";
constexpr const wchar_t* kTextGotIt = L"知道了";
constexpr const wchar_t* kTextMediaFailed = L"分享媒体文件失败";
constexpr const wchar_t* kTextPausing = L"正在暂停中，请稍候再试";
constexpr const wchar_t* kTextMusicBySystem = L"当前分享音乐是通过录入系统声音实现";
constexpr const wchar_t* kTextMusicFailed = L"分享音乐失败";

constexpr const char* kLogGetLastMicVol = "get lastMicVol:%d";
constexpr const char* kLogLastMicVol = "lastMicVol:%d";
constexpr const char* kLogControlByUi = "m_bControlByUI :%d";
constexpr const char* kLogPlay = "ShareMediaControl cmd_play:%d!";
constexpr const char* kLogPause = "ShareMediaControl cmd_pause:%d,%d!";
constexpr const char* kLogSeek = "ShareMediaControl cmd_seek:%d";
constexpr const char* kLogAccompany = "ShareMedia OpenAppAccompany code:%d,msg:%s";
constexpr const char* kLogAccompanyStart = "ShareMediaProcess player:%s";
constexpr const char* kLogAccompanyOff = "ShareMediaProcessOff accompany state:%d";
constexpr const char* kLogProbe = "ProbeMediaFile %s: code:%d audioOnly:%d bitrate:%d size:%dx%d";

}  // namespace

// ---- Volumes ----

int LiveRoomManager::GetMicVolume() {
    thread_.Check();
    return svc_.av ? static_cast<int>(svc_.av->GetMicVolume()) : 0;
}

// The save flag tells who changed the volume. True marks a choice made by the user, which
// RestoreMicVolume then leaves alone; the share code passes false when it mutes and restores.
void LiveRoomManager::SetMicVolume(int value, bool save) {
    thread_.Check();
    m_bControlByUI = save;
    VKLOG_INFO(kTag, kLogControlByUi, m_bControlByUI ? 1 : 0);
    // A negative volume from a control is silence, not a huge unsigned one.
    const int volume = value < 0 ? 0 : value;
    if (svc_.av) svc_.av->SetMicVolume(static_cast<unsigned>(volume));
    // The toolbar's microphone tip follows the clamped value, so -5 shows it just as 0 does.
    if (m_pMainWnd) m_pMainWnd->Toolbar().SetMicTipVisible(volume == 0);
}

int LiveRoomManager::GetSpeakerVolume() {
    thread_.Check();
    return svc_.av ? static_cast<int>(svc_.av->GetSpeakerVolume()) : 0;
}

void LiveRoomManager::SetSpeakerVolume(int value) {
    thread_.Check();
    // Clamped before the cast: -1 as an unsigned would be 4294967295.
    if (svc_.av) svc_.av->SetSpeakerVolume(static_cast<unsigned>(value < 0 ? 0 : value));
}

// Undoes the mute made when a share began. With the microphone at 80, the share stores 80 and sets
// 0, and this sets 80 again; if the user moved the control to 30 meanwhile, m_bControlByUI is true
// and 30 stays.
void LiveRoomManager::RestoreMicVolume() {
    VKLOG_INFO(kTag, kLogLastMicVol, m_lastMicVol);
    if (!m_bControlByUI) SetMicVolume(m_lastMicVol, false);
}

// ---- Media files ----

void LiveRoomManager::ProbeMediaFile(const std::string& path,
                                     const std::function<void(const MediaProbeResult&)>& done) {
    // The code is set to 0 only after the player has opened the file. Without the SDK or a player,
    // or when the open fails, done receives the result as it was constructed.
    MediaProbeResult result;
    NS_VelkanliveSdk::AvSdkByVK* sdk = NS_VelkanliveSdk::GetAvSdkByVK();
    NS_VelkanliveSdk::IVKLivePlayer* player = sdk ? sdk->CreateMediaPlayer() : nullptr;
    if (player) {
        NS_VelkanliveSdk::MediaVideoInfo video;
        NS_VelkanliveSdk::MediaAudioInfo audio;
        if (player->open(path.c_str(), &video, &audio)) {
            result.code = 0;
            // A frame rate of 0 is taken as a file without video, which frees it from the bitrate
            // limit in MediaLimitText.
            result.audioOnly = video.frameRate == 0;
            result.bitrate = video.bitRate;
            result.width = video.width;
            result.height = video.height;
        }
        // The player is destroyed whether or not the file opened, and before done runs, because
        // done may hold up this call with a modal box.
        sdk->DestroyMediaPlayer(player);
    }
    VKLOG_INFO(kTag, kLogProbe, path.c_str(), result.code, result.audioOnly ? 1 : 0, result.bitrate, result.width,
               result.height);
    if (done) done(result);
}

// An empty text means the file may be shared. Both limits are inclusive: 1280x720 at 2000 passes,
// while 1920x1080 at 1500 is refused for its 2073600 pixels. A file without video skips the
// bitrate check but not the size check.
std::wstring LiveRoomManager::MediaLimitText(const MediaProbeResult& probe) {
    const bool tooFast = !probe.audioOnly && probe.bitrate > kMaxBitrateKbps;
    // Widened before multiplying, so large dimensions cannot overflow an int.
    const bool tooLarge = static_cast<long long>(probe.width) * probe.height > kMaxPixels;
    if (!tooFast && !tooLarge) return L"";
    wchar_t text[256];
    // swprintf takes the buffer size in wide characters, not bytes, hence the division.
    std::swprintf(text, sizeof(text) / sizeof(text[0]), kTextTooLarge, probe.width, probe.height, probe.bitrate);
    return text;
}

// Any running share is settled through ConfirmStopShare first. An address then goes straight to
// StartMediaShare, while a local file must pass ProbeMediaFile and MediaLimitText before it gets
// there.
void LiveRoomManager::ShareMediaFile(const std::string& path) {
    thread_.Check();
    // Another share step is still waiting for its answer; the request is dropped without a
    // message.
    if (m_bBusy) return;
    ConfirmStopShare(kShareMedia, [this, alive = alive_.Token(), path](int code, const std::string&) {
        if (!alive.IsValid() || code != 0) return;
        // Only "http" and "https" before the first colon make an address; anything else, a drive letter too, is a
        // local file.
        const size_t colon = path.find(':');
        const std::string scheme = colon == std::string::npos ? std::string() : path.substr(0, colon);
        if (scheme == "http") return StartMediaShare(path, true);
        if (scheme == "https") {
            ConfigStore* settings = svc_.config ? svc_.config->GlobalStore() : nullptr;
            // Without a settings store the address stays https.
            const bool downgrade = settings && settings->GetBool(kPlayHttpsAsHttpKey, false);
            // The colon is at index 5, so the rest is kept from the colon on and only the scheme
            // changes.
            return StartMediaShare(downgrade ? "http" + path.substr(colon) : path, true);
        }
        ProbeMediaFile(path, [this, alive, path](const MediaProbeResult& probe) {
            if (!alive.IsValid()) return;
            win::HWND owner = m_pMainWnd ? m_pMainWnd->GetHwnd() : nullptr;
            if (probe.code != 0) {
                MyMsgBox::Show(owner, kTextUnreadable, kTitleTip, 0);
                return;
            }
            const std::wstring refusal = MediaLimitText(probe);
            if (!refusal.empty()) {
                MyMsgBox box(refusal, kTitleTip, 1);
                box.DoModalWithButtons(owner, refusal, kTitleTip, L"", kTextGotIt);
                return;
            }
            StartMediaShare(path, false);
        });
    });
}

// Starts a share in two steps: the platform opens the room's media flow, then the AV service opens
// the file. Only when both succeed is the microphone muted and the progress timer started. m_bBusy
// is held throughout, so every way out of the callbacks has to clear it.
void LiveRoomManager::StartMediaShare(const std::string& path, bool isAddress) {
    const ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.chatRoom) return;
    // Copied because the room may have changed by the time the replies come.
    const std::string roomId = room->roomId;
    m_bBusy = true;
    base::WeakToken::Ref alive = alive_.Token();
    svc_.chatRoom->OpenWebFileFlow(
        roomId, "", kFlowMedia, [this, alive, roomId, path, isAddress](int opened, const std::string& text) {
            if (!alive.IsValid()) return;
            // The platform opened nothing, so there is no flow to close and the busy flag can go
            // at once.
            if (opened != 0) {
                m_bBusy = false;
                return ToastReply(text);
            }
            MediaCallback played = [this, alive, roomId, isAddress](int code, std::string, int64_t duration) {
                if (!alive.IsValid()) return;
                if (code != 0) {
                    // The flow is already open on the platform and has to be closed again. The
                    // busy flag stays set until that close is answered, which keeps a new share
                    // from starting in between.
                    CloseWebFileFlowRetry(roomId, [this, alive](int, const std::string&) {
                        if (alive.IsValid()) m_bBusy = false;
                    });
                    m_bMediaSharing = false;
                    return ShowShareBox(kTextMediaFailed);
                }
                m_bBusy = false;
                SetMediaProgressUpdate(true);
                m_bMediaSharing = true;
                if (m_pMainWnd) {
                    m_pMainWnd->Seats().SetMediaDuration(static_cast<int>(duration));
                    // Seeking is offered for local files, not for addresses.
                    m_pMainWnd->Seats().EnableMediaSeek(!isAddress);
                }
                // Read before the mute below. In the reverse order 0 would be stored, and the end
                // of the share would restore silence.
                m_lastMicVol = svc_.av ? static_cast<int>(svc_.av->GetMicVolume()) : m_lastMicVol;
                VKLOG_INFO(kTag, kLogGetLastMicVol, m_lastMicVol);
                // Passing false also clears an earlier user choice, so the volume can be restored
                // later unless the user moves the control during the share.
                SetMicVolume(0, false);
                if (m_pMainWnd) m_pMainWnd->Toolbar().SetShareMediaActive(true);
                if (!svc_.timer) return;
                // A timer left from an earlier share is killed, so that one progress timer runs at
                // a time.
                if (m_mediaProgressTimer != 0) svc_.timer->KillTimer(m_mediaProgressTimer);
                m_mediaProgressTimer = svc_.timer->SetRepeatTimer(kProgressMs, [this, alive, duration](uint64_t id) {
                    if (alive.IsValid()) OnMediaProgressTick(id, duration);
                });
            };
            // Without the AV service the failure branch is run directly, which closes the flow and
            // frees the busy flag.
            if (!svc_.av) return played(-1, "", 0);
            svc_.av->OpenMediaShare(path, isAddress, played);
        });
}

// Moves the seat's position while the file plays and closes the share once it ends. With a
// duration of 90, position 89 carries on and 90 counts as ended.
void LiveRoomManager::OnMediaProgressTick(uint64_t timerId, int64_t duration) {
    // A late tick of a replaced timer must not close the share that is running now.
    if (timerId != m_mediaProgressTimer) return;
    int position = 0;
    const bool read = svc_.av && svc_.av->GetMediaShareProgress(&position, nullptr);
    if (read && position < duration) {
        if (m_pMainWnd) {
            m_pMainWnd->Seats().SetMediaPlayPos(position);
            // The play position follows each tick, but the progress display moves only while
            // updating is switched on by SetMediaProgressUpdate.
            if (m_bMediaProgressUpdate) m_pMainWnd->Seats().SetMediaProgress(position);
        }
        return;
    }
    // The file has ended (or its position cannot be read): the progress timer stops and the share closes.
    StopMediaTimer();
    const ChatRoomDetail* room = CurRoom();
    const std::string roomId = room ? room->roomId : std::string();
    // Set before the close begins, so no new share starts until the platform has answered for the
    // old flow.
    m_bBusy = true;
    base::WeakToken::Ref alive = alive_.Token();
    // The result code is ignored: the flags are cleared, the flow is closed and the volume
    // restored even if the AV service failed to close. The volume does not wait for the platform's
    // answer.
    ResultCallback closed = [this, alive, roomId](int, const std::string&) {
        if (!alive.IsValid()) return;
        m_bPushMedia = false;
        m_bMediaSharing = false;
        CloseWebFileFlowRetry(roomId, [this, alive](int, const std::string&) {
            if (alive.IsValid()) m_bBusy = false;
        });
        RestoreMicVolume();
    };
    if (!svc_.av) return closed(-1, "");
    svc_.av->CloseMediaShare(closed);
}

// Stops a share on request, the platform's flow first and the AV service after it. If the platform
// refuses, the local playback is left running and done gets the refusal. When busy or without a
// room, done gets code 1.
void LiveRoomManager::ShareMediaFileOff(ResultCallback done) {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    if (m_bBusy || !room || !svc_.chatRoom) return Complete(done, 1, "");
    const std::string roomId = room->roomId;
    m_bBusy = true;
    svc_.chatRoom->CloseWebFileFlow(
        roomId, [this, alive = alive_.Token(), roomId, done](int code, const std::string& text) {
            if (!alive.IsValid()) return;
            if (code != 0) {
                m_bBusy = false;
                ToastReply(text);
                return Complete(done, code, text);
            }
            // Runs whatever the AV service answered; its code is passed on to done after the state
            // has been reset.
            ResultCallback closed = [this, alive, roomId, done](int result, const std::string&) {
                if (!alive.IsValid()) return;
                VKLOG_INFO(kTag, kLogLastMicVol, m_lastMicVol);
                VKLOG_INFO(kTag, kLogControlByUi, m_bControlByUI ? 1 : 0);
                if (!m_bControlByUI) SetMicVolume(m_lastMicVol, false);
                m_bMediaSharing = false;
                m_bPushMedia = false;
                if (m_pMainWnd) {
                    m_pMainWnd->Seats().SetMediaPlayPos(0);
                    m_pMainWnd->Seats().SetMediaDuration(0);
                }
                if (svc_.chatRoom) svc_.chatRoom->StopAuxStream(roomId, nullptr);
                if (m_pMainWnd) m_pMainWnd->Toolbar().SetShareMediaActive(false);
                // Cleared before done runs, so the caller can start the next share from there;
                // ShareMediaFile would drop it otherwise.
                m_bBusy = false;
                Complete(done, result, "");
            };
            if (!svc_.av) return closed(-1, "");
            // The media share is closed only after the screen share has answered, whatever its
            // code. The service is checked again because it may be gone by then.
            svc_.av->CloseScreenshare([this, alive, closed](int, const std::string&) {
                if (!alive.IsValid()) return;
                if (!svc_.av) return closed(-1, "");
                svc_.av->CloseMediaShare(closed);
            });
        });
}

// False means that a play or pause was refused in the present state. Seek and unknown commands
// return true.
bool LiveRoomManager::ShareMediaControl(int command, int64_t seconds) {
    thread_.Check();
    if (command == kCmdPlay) {
        VKLOG_ERROR(kTag, kLogPlay, m_mediaShareState);
        // A paused file may resume at once. From another state, play needs a push that is not
        // stopped; otherwise the user is asked to wait.
        if (m_mediaShareState != kMediaPaused && (!svc_.av || svc_.av->GetSharePushState() == kPushStopped)) {
            ShowShareBox(kTextPausing);
            return false;
        }
        // The buttons change only if the service accepted the play, though the command still
        // counts as handled.
        if (svc_.av && svc_.av->PlayMediaShare()) {
            SetMediaProgressUpdate(true);
            if (m_pMainWnd) m_pMainWnd->Seats().SetPlayState(true);
        }
        return true;
    }
    if (command == kCmdPause) {
        VKLOG_ERROR(kTag, kLogPause, m_mediaShareState, m_bPushMedia ? 1 : 0);
        // Pausing needs a file that is both playing and being pushed.
        if (m_mediaShareState != kMediaPlaying || !m_bPushMedia || !svc_.av) return false;
        svc_.av->PauseMediaShare([this, alive = alive_.Token()](int code, const std::string&) {
            if (!alive.IsValid() || code == 0) return;
            SetMediaProgressUpdate(false);
            if (m_pMainWnd) m_pMainWnd->Seats().SetPlayState(false);
        });
        return true;
    }
    if (command == kCmdSeek) {
        // Keeps the low 32 bits of the position: 90 stays 90, and 4294967301 becomes 5.
        const int position = static_cast<int>(static_cast<uint32_t>(seconds));
        VKLOG_INFO(kTag, kLogSeek, position);
        if (svc_.av) svc_.av->SetMediaSharePos(position);
        return true;
    }
    return true;
}

// ---- A player program's sound ----

void LiveRoomManager::ShareMediaProcess(const std::string& exePath) {
    thread_.Check();
    VKLOG_INFO(kTag, kLogAccompanyStart, exePath.c_str());
    if (!svc_.av) return;
    svc_.av->OpenAppAccompany(exePath, "", [this, alive = alive_.Token()](int code, const std::string& text) {
        if (!alive.IsValid()) return;
        VKLOG_INFO(kTag, kLogAccompany, code, text.c_str());
        if (code != 0) return ShowShareBox(kTextMusicFailed);
        // Stored before the mute, for RestoreMicVolume to use in ShareMediaProcessOff.
        m_lastMicVol = svc_.av ? static_cast<int>(svc_.av->GetMicVolume()) : m_lastMicVol;
        VKLOG_INFO(kTag, kLogGetLastMicVol, m_lastMicVol);
        SetMicVolume(0, false);
        if (m_pMainWnd) m_pMainWnd->Toolbar().SetShareMediaActive(true);
        ShowShareBox(kTextMusicBySystem);
    });
}

void LiveRoomManager::ShareMediaProcessOff(ResultCallback done) {
    thread_.Check();
    const int state = svc_.av ? svc_.av->GetShareState(false) : 0;
    VKLOG_INFO(kTag, kLogAccompanyOff, state);
    // Nothing to close counts as success. A missing AV service gives state 0 and leaves here too,
    // so the pointer can be used below.
    if (state != kAccompanyOpen) return Complete(done, 0, "");
    svc_.av->CloseAccompany([this, alive = alive_.Token(), done](int code, const std::string&) {
        if (!alive.IsValid()) return;
        // The volume and the toolbar are reset even if the close failed; done still learns the
        // code.
        RestoreMicVolume();
        if (m_pMainWnd) m_pMainWnd->Toolbar().SetShareMediaActive(false);
        Complete(done, code, "");
    });
}
