// The room's media shares and volumes: a local media file or an http(s) address played into the live (probed against
// the limits of a shared file first), its play, pause and seek, its progress timer and playback status, a player
// program's sound as accompaniment, and the microphone and speaker volumes, with the microphone muted while either
// plays.
#include <cstdio>
#include <string>
#include <utility>

#include "Manager/Room/RoomServices.h"
#include "Manager/Room/RoomShares.h"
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

// Kind handed to ConfirmStopShare before a media share starts. kAccompanyOpen below is compared
// with the state the AV service reports, and kFlowMedia goes to OpenWebFileFlow, so the three
// values belong to different calls and are not interchangeable.
constexpr int kShareMedia = 32;
constexpr int kAccompanyOpen = 64;
constexpr int kFlowMedia = 6;
// Period of the timer that StartMediaShare sets. StartMediaTimer uses kMediaTickMs for the same
// display, so change both to keep one refresh rate.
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
// Compared as an area of 921600 pixels, not as a width and a height. The LL suffix keeps the
// product in long long, like the area computed in MediaLimitText.
constexpr long long kMaxPixels = 1280LL * 720;

constexpr const wchar_t* kTitleTip = L"提示";
constexpr const wchar_t* kTextUnreadable = L"无法解析当前文件";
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
constexpr const char* kLogMediaError = "LocalMediaShare play error, ShareMediaFileOff.";
constexpr const char* kLogMediaPlay = "LocalMediaShare play, startpush.Is push media:%d";
constexpr const char* kLogMediaShort = "LocalMediaShare play,no push stream, total times is too short:%d";
constexpr const char* kLogMediaPushEnd = "Local Media Share play, startpush end code:%d,message:%s";
constexpr const char* kLogMediaOver = "LocalMediaShare play over, ShareMediaFileOff.";
constexpr const wchar_t* kTextMediaPushFailed = L"媒体文件推流失败";
constexpr int kShortestPushedMedia = 6;  // seconds; a shorter file is played but not pushed
constexpr int kMediaTickMs = 500;

// Callers may pass nullptr as the callback, as OnMediaShareStatus does. Calling an empty
// std::function throws, so completions go through this check.
void Complete(const IRoomShares::ResultCallback& done, int code, const std::string& text) {
    if (done) done(code, text);
}

}  // namespace

// ---- Volumes ----

int RoomShares::GetMicVolume() {
    thread_.Check();
    // Without an AV service the volume reads as 0, which a caller cannot tell from a muted
    // microphone.
    return host_.Services().av ? static_cast<int>(host_.Services().av->GetMicVolume()) : 0;
}

// `save` marks the volume as the user's own choice. The flag is overwritten on each call: the mute
// at the start of a share passes false and clears it, and a later call with true makes the restore
// at the end leave the volume alone.
void RoomShares::SetMicVolume(int value, bool save) {
    thread_.Check();
    m_bControlByUI = save;
    VKLOG_INFO(kTag, kLogControlByUi, m_bControlByUI ? 1 : 0);
    // A negative volume from a control is silence, not a huge unsigned one.
    const int volume = value < 0 ? 0 : value;
    if (host_.Services().av) host_.Services().av->SetMicVolume(static_cast<unsigned>(volume));
    // The tip follows the clamped value, so a negative input shows it just as 0 does. It is
    // updated even when there is no AV service to take the volume.
    if (host_.View()) host_.View()->Toolbar().SetMicTipVisible(volume == 0);
}

int RoomShares::GetSpeakerVolume() {
    thread_.Check();
    return host_.Services().av ? static_cast<int>(host_.Services().av->GetSpeakerVolume()) : 0;
}

void RoomShares::SetSpeakerVolume(int value) {
    thread_.Check();
    // Clamped before the cast, because -1 as an unsigned 32-bit value would be 4294967295.
    if (host_.Services().av) host_.Services().av->SetSpeakerVolume(static_cast<unsigned>(value < 0 ? 0 : value));
}

// Undoes the mute of a media share or accompaniment. With the microphone at 80, the start stores
// 80 and sets 0, and this sets 80 again. If SetMicVolume(30, true) came in between, m_bControlByUI
// is set and the volume stays at 30.
void RoomShares::RestoreMicVolume() {
    VKLOG_INFO(kTag, kLogLastMicVol, m_lastMicVol);
    if (!m_bControlByUI) SetMicVolume(m_lastMicVol, false);
}

void RoomShares::RestoreMicVolumeUnlogged() {
    if (!m_bControlByUI) SetMicVolume(m_lastMicVol, false);
}

// ---- Media files ----

void RoomShares::ProbeMediaFile(const std::string& path, const std::function<void(const MediaProbeResult&)>& done) {
    // Starts as a failure (code 1, numbers -1), so a missing SDK, a player that cannot be created
    // and a file that does not open all reach `done` with the same result.
    MediaProbeResult result;
    NS_VelkanliveSdk::AvSdkByVK* sdk = NS_VelkanliveSdk::GetAvSdkByVK();
    NS_VelkanliveSdk::IVKLivePlayer* player = sdk ? sdk->CreateMediaPlayer() : nullptr;
    if (player) {
        NS_VelkanliveSdk::MediaVideoInfo video;
        NS_VelkanliveSdk::MediaAudioInfo audio;
        if (player->open(path.c_str(), &video, &audio)) {
            result.code = 0;
            // A frame rate of 0 is taken as "no video", which exempts the file from the bitrate
            // limit in MediaLimitText.
            result.audioOnly = video.frameRate == 0;
            result.bitrate = video.bitRate;
            result.width = video.width;
            result.height = video.height;
        }
        // Outside the open() check, so the player is released after a failed open as well.
        sdk->DestroyMediaPlayer(player);
    }
    VKLOG_INFO(kTag, kLogProbe, path.c_str(), result.code, result.audioOnly ? 1 : 0, result.bitrate, result.width,
               result.height);
    if (done) done(result);
}

// Both limits are inclusive: 2000 kbit/s passes and 2001 does not. A 720x1280 portrait picture has
// 921600 pixels and passes, while 1920x1080 has 2073600 and is refused. A failed probe passes too,
// as -1 * -1 is 1 pixel and its bitrate is -1, so the caller has to look at the probe's code
// first.
std::wstring RoomShares::MediaLimitText(const MediaProbeResult& probe) {
    const bool tooFast = !probe.audioOnly && probe.bitrate > kMaxBitrateKbps;
    // Widened before multiplying, so large picture sizes cannot overflow int.
    const bool tooLarge = static_cast<long long>(probe.width) * probe.height > kMaxPixels;
    if (!tooFast && !tooLarge) return L"";
    wchar_t text[256];
    std::swprintf(text, sizeof(text) / sizeof(text[0]), kTextTooLarge, probe.width, probe.height, probe.bitrate);
    return text;
}

// Runs in stages: ConfirmStopShare first deals with a share that may be running, then the path is
// sorted into address or local file, and a local file must pass the probe before StartMediaShare.
// Addresses skip the probe, so the size and bitrate limits are not applied to them. The path is
// captured by value because the callbacks may outlive the caller's string.
void RoomShares::ShareMediaFile(const std::string& path) {
    thread_.Check();
    if (host_.IsBusy()) return;
    ConfirmStopShare(kShareMedia, [this, alive = alive_.Token(), path](int code, const std::string&) {
        // Any code other than 0 from the confirmation ends the attempt silently, with nothing
        // opened and the busy flag untouched.
        if (!alive.IsValid() || code != 0) return;
        // Only "http" and "https" before the first colon make an address; anything else, a drive letter too, is a
        // local file.
        const size_t colon = path.find(':');
        const std::string scheme = colon == std::string::npos ? std::string() : path.substr(0, colon);
        if (scheme == "http") return StartMediaShare(path, true);
        if (scheme == "https") {
            ConfigStore* settings = host_.Services().config ? host_.Services().config->GlobalStore() : nullptr;
            const bool downgrade = settings && settings->GetBool(kPlayHttpsAsHttpKey, false);
            // The tail is taken from the colon on, so only the scheme changes; host, port and
            // query stay as given.
            return StartMediaShare(downgrade ? "http" + path.substr(colon) : path, true);
        }
        ProbeMediaFile(path, [this, alive, path](const MediaProbeResult& probe) {
            if (!alive.IsValid()) return;
            win::HWND owner = host_.View() ? host_.View()->GetHwnd() : nullptr;
            // Checked before the limits, since the numbers of an unreadable file would pass them.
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

// Opens in two steps, the platform's flow and then the player, and holds the busy flag across both
// so that ShareMediaFile and ShareMediaFileOff refuse to start meanwhile. A failure in the second
// step has to undo the first.
void RoomShares::StartMediaShare(const std::string& path, bool isAddress) {
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().chatRoom) return;
    // Copied out because the callbacks run later, when the current room may have changed or its
    // details may be gone.
    const std::string roomId = room->roomId;
    host_.SetBusy(true);
    base::WeakToken::Ref alive = alive_.Token();
    host_.Services().chatRoom->OpenWebFileFlow(
        roomId, "", kFlowMedia, [this, alive, roomId, path, isAddress](int opened, const std::string& text) {
            if (!alive.IsValid()) return;
            // The flow was not opened, so there is nothing to undo: the busy flag is released and
            // the platform's text is shown.
            if (opened != 0) {
                host_.SetBusy(false);
                return ToastReply(text);
            }
            // Result of opening the player, with the flow already open. On failure the flow is
            // closed again, and the busy flag is held until that close reports back, so a new
            // share cannot overlap it. On success the share is marked as running, the microphone
            // is muted and the progress timer starts.
            MediaCallback played = [this, alive, roomId, isAddress](int code, std::string, int64_t duration) {
                if (!alive.IsValid()) return;
                if (code != 0) {
                    CloseWebFileFlowRetry(roomId, [this, alive](int, const std::string&) {
                        if (alive.IsValid()) host_.SetBusy(false);
                    });
                    m_bMediaSharing = false;
                    return ShowShareBox(kTextMediaFailed);
                }
                host_.SetBusy(false);
                SetMediaProgressUpdate(true);
                m_bMediaSharing = true;
                if (host_.View()) {
                    host_.View()->Seats().SetMediaDuration(static_cast<int>(duration));
                    // Seeking is offered for local files and disabled for addresses.
                    host_.View()->Seats().EnableMediaSeek(!isAddress);
                }
                // Has to be read before the mute below, otherwise 0 would be stored and later
                // restored as the user's volume. Without an AV service the previous value is kept.
                m_lastMicVol =
                    host_.Services().av ? static_cast<int>(host_.Services().av->GetMicVolume()) : m_lastMicVol;
                VKLOG_INFO(kTag, kLogGetLastMicVol, m_lastMicVol);
                SetMicVolume(0, false);
                if (host_.View()) host_.View()->Toolbar().SetShareMediaActive(true);
                if (!host_.Services().timer) return;
                // m_mediaProgressTimer holds a single id, so an earlier timer is killed before its
                // id is overwritten and can no longer be reached.
                if (m_mediaProgressTimer != 0) host_.Services().timer->KillTimer(m_mediaProgressTimer);
                m_mediaProgressTimer =
                    host_.Services().timer->SetRepeatTimer(kProgressMs, [this, alive, duration](uint64_t id) {
                        if (alive.IsValid()) OnMediaProgressTick(id, duration);
                    });
            };
            // Reported through the same callback, so the flow just opened is closed again here
            // too.
            if (!host_.Services().av) return played(-1, "", 0);
            host_.Services().av->OpenMediaShare(path, isAddress, played);
        });
}

// Shows the position while the file plays and closes the share once it reaches the end. For a file
// of 120 seconds, 119 updates the display and 120 starts the close. The timer is stopped before
// the asynchronous close, otherwise the next tick would start a second one.
void RoomShares::OnMediaProgressTick(uint64_t timerId, int64_t duration) {
    // Drops a tick of a timer that has since been killed or replaced, so it cannot close a newer
    // share.
    if (timerId != m_mediaProgressTimer) return;
    int position = 0;
    const bool read = host_.Services().av && host_.Services().av->GetMediaShareProgress(&position, nullptr);
    if (read && position < duration) {
        if (host_.View()) {
            host_.View()->Seats().SetMediaPlayPos(position);
            // The position text moves on each tick, but the slider is left alone while the user
            // holds its thumb.
            if (m_bMediaProgressUpdate) host_.View()->Seats().SetMediaProgress(position);
        }
        return;
    }
    // The file has ended (or its position cannot be read): the progress timer stops and the share closes.
    StopMediaTimer();
    const ChatRoomDetail* room = host_.CurRoom();
    const std::string roomId = room ? room->roomId : std::string();
    host_.SetBusy(true);
    base::WeakToken::Ref alive = alive_.Token();
    // Runs whatever the result of closing the player: the flags are cleared, the flow is closed
    // with retries and the microphone is restored. Here the player closes before the flow, the
    // reverse of ShareMediaFileOff. The busy flag is released when the flow's close reports back.
    ResultCallback closed = [this, alive, roomId](int, const std::string&) {
        if (!alive.IsValid()) return;
        m_bPushMedia = false;
        m_bMediaSharing = false;
        CloseWebFileFlowRetry(roomId, [this, alive](int, const std::string&) {
            if (alive.IsValid()) host_.SetBusy(false);
        });
        RestoreMicVolume();
    };
    if (!host_.Services().av) return closed(-1, "");
    host_.Services().av->CloseMediaShare(closed);
}

// Closes the flow, then the screen capture, then the player, and only then resets the state and
// calls `done`. While the host is busy, or without a room or chat room service, nothing is closed
// and `done` gets code 1 at once.
void RoomShares::ShareMediaFileOff(ResultCallback done) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (host_.IsBusy() || !room || !host_.Services().chatRoom) return Complete(done, 1, "");
    const std::string roomId = room->roomId;
    host_.SetBusy(true);
    host_.Services().chatRoom->CloseWebFileFlow(
        roomId, [this, alive = alive_.Token(), roomId, done](int code, const std::string& text) {
            if (!alive.IsValid()) return;
            // The platform refused to close the flow: the player and the sharing flags stay as
            // they are, and the busy flag is released so the stop can be tried again.
            if (code != 0) {
                host_.SetBusy(false);
                ToastReply(text);
                return Complete(done, code, text);
            }
            // The cleanup does not depend on `result`, which is only passed on to `done`. Calling
            // it directly with -1 when there is no AV service therefore still restores the
            // microphone, resets the view and releases the busy flag.
            ResultCallback closed = [this, alive, roomId, done](int result, const std::string&) {
                if (!alive.IsValid()) return;
                VKLOG_INFO(kTag, kLogLastMicVol, m_lastMicVol);
                VKLOG_INFO(kTag, kLogControlByUi, m_bControlByUI ? 1 : 0);
                if (!m_bControlByUI) SetMicVolume(m_lastMicVol, false);
                m_bMediaSharing = false;
                m_bPushMedia = false;
                if (host_.View()) {
                    host_.View()->Seats().SetMediaPlayPos(0);
                    host_.View()->Seats().SetMediaDuration(0);
                }
                // Uses the id captured when the stop began, so a change of the current room in the
                // meantime does not redirect the call.
                if (host_.Services().chatRoom) host_.Services().chatRoom->StopAuxStream(roomId, nullptr);
                if (host_.View()) host_.View()->Toolbar().SetShareMediaActive(false);
                host_.SetBusy(false);
                Complete(done, result, "");
            };
            if (!host_.Services().av) return closed(-1, "");
            // The result of closing the screen capture is ignored; the media share is closed
            // either way.
            host_.Services().av->CloseScreenshare([this, alive, closed](int, const std::string&) {
                if (!alive.IsValid()) return;
                if (!host_.Services().av) return closed(-1, "");
                host_.Services().av->CloseMediaShare(closed);
            });
        });
}

// Returns false when a play or pause is refused in the present state. True means the command was
// taken, not that the player obeyed: a play that fails in the AV service still returns true, and
// an unknown command is ignored with true.
bool RoomShares::ShareMediaControl(int command, int64_t seconds) {
    thread_.Check();
    if (command == kCmdPlay) {
        VKLOG_ERROR(kTag, kLogPlay, m_mediaShareState);
        // A paused share may resume without a look at the push. In any other state the push must
        // not be stopped, otherwise the user is asked to wait and the command is refused.
        if (m_mediaShareState != kMediaPaused &&
            (!host_.Services().av || host_.Services().av->GetSharePushState() == kPushStopped)) {
            ShowShareBox(kTextPausing);
            return false;
        }
        if (host_.Services().av && host_.Services().av->PlayMediaShare()) {
            SetMediaProgressUpdate(true);
            if (host_.View()) host_.View()->Seats().SetPlayState(true);
        }
        return true;
    }
    if (command == kCmdPause) {
        VKLOG_ERROR(kTag, kLogPause, m_mediaShareState, m_bPushMedia ? 1 : 0);
        // Needs both the playing status and the push flag. OnMediaShareStatus does not set that
        // flag for a file too short to be pushed, so such a file is not pausable on that account.
        if (m_mediaShareState != kMediaPlaying || !m_bPushMedia || !host_.Services().av) return false;
        host_.Services().av->PauseMediaShare([this, alive = alive_.Token()](int code, const std::string&) {
            if (!alive.IsValid() || code == 0) return;
            SetMediaProgressUpdate(false);
            if (host_.View()) host_.View()->Seats().SetPlayState(false);
        });
        return true;
    }
    if (command == kCmdSeek) {
        // Keeps the low 32 bits of the 64-bit value; positions in int range, such as 90, pass
        // unchanged.
        const int position = static_cast<int>(static_cast<uint32_t>(seconds));
        VKLOG_INFO(kTag, kLogSeek, position);
        if (host_.Services().av) host_.Services().av->SetMediaSharePos(position);
        return true;
    }
    return true;
}

// ---- A player program's sound ----

void RoomShares::ShareMediaProcess(const std::string& exePath) {
    thread_.Check();
    VKLOG_INFO(kTag, kLogAccompanyStart, exePath.c_str());
    // Unlike a media file, the accompaniment opens no web-file flow here and does not use the busy
    // flag.
    if (!host_.Services().av) return;
    host_.Services().av->OpenAppAccompany(
        exePath, "", [this, alive = alive_.Token()](int code, const std::string& text) {
            if (!alive.IsValid()) return;
            VKLOG_INFO(kTag, kLogAccompany, code, text.c_str());
            if (code != 0) return ShowShareBox(kTextMusicFailed);
            // The same field as for the media share, read before the mute below, so
            // RestoreMicVolume serves both kinds.
            m_lastMicVol = host_.Services().av ? static_cast<int>(host_.Services().av->GetMicVolume()) : m_lastMicVol;
            VKLOG_INFO(kTag, kLogGetLastMicVol, m_lastMicVol);
            SetMicVolume(0, false);
            if (host_.View()) host_.View()->Toolbar().SetShareMediaActive(true);
            ShowShareBox(kTextMusicBySystem);
        });
}

void RoomShares::ShareMediaProcessOff(ResultCallback done) {
    thread_.Check();
    const int state = host_.Services().av ? host_.Services().av->GetShareState(false) : 0;
    VKLOG_INFO(kTag, kLogAccompanyOff, state);
    // Nothing to stop counts as success: `done` gets 0 at once, also when there is no AV service
    // and the state therefore reads as 0.
    if (state != kAccompanyOpen) return Complete(done, 0, "");
    host_.Services().av->CloseAccompany([this, alive = alive_.Token(), done](int code, const std::string&) {
        if (!alive.IsValid()) return;
        // Done for any close code, so a failed close does not leave the microphone muted by the
        // share.
        RestoreMicVolume();
        if (host_.View()) host_.View()->Toolbar().SetShareMediaActive(false);
        Complete(done, code, "");
    });
}

// ---- The media share's state ----

void RoomShares::UnLoad() {
    thread_.Check();
    // Kills the timer without touching the view, unlike StopMediaTimer, which also hides the media
    // controls.
    if (m_mediaProgressTimer != 0 && host_.Services().timer) host_.Services().timer->KillTimer(m_mediaProgressTimer);
    m_mediaProgressTimer = 0;
}

void RoomShares::SetMediaProgressUpdate(bool update) {
    thread_.Check();
    m_bMediaProgressUpdate = update;
}

void RoomShares::SetMediaSharing(bool sharing) {
    thread_.Check();
    m_bMediaSharing = sharing;
}

bool RoomShares::IsMediaSharing() {
    thread_.Check();
    return m_bMediaSharing;
}

void RoomShares::SetPushMedia(bool push) {
    thread_.Check();
    m_bPushMedia = push;
}

bool RoomShares::IsPushMedia() {
    thread_.Check();
    return m_bPushMedia;
}

// ---- The media share's progress timer ----

void RoomShares::StartMediaTimer() {
    thread_.Check();
    ITimer* timer = host_.Services().timer;
    // Shares m_mediaProgressTimer with StartMediaShare, so a timer already running from either
    // place is kept and a second call changes nothing.
    if (m_mediaProgressTimer != 0 || !timer) return;
    m_mediaProgressTimer = timer->SetRepeatTimer(kMediaTickMs, [this, alive = alive_.Token()](uint64_t id) {
        // The id check discards a tick that arrives after its timer was stopped or replaced.
        if (alive.IsValid() && id == m_mediaProgressTimer) OnMediaTimerTick();
    });
}

void RoomShares::StopMediaTimer() {
    thread_.Check();
    // With no timer running the controls are left as they are, so repeated calls have no effect.
    if (m_mediaProgressTimer == 0) return;
    if (host_.View()) host_.View()->Seats().ShowMediaControls(false, false);
    if (host_.Services().timer) host_.Services().timer->KillTimer(m_mediaProgressTimer);
    m_mediaProgressTimer = 0;
}

// Only refreshes the display. Unlike OnMediaProgressTick it does not compare the position with the
// duration and does not close the share.
void RoomShares::OnMediaTimerTick() {
    IAVService* av = host_.Services().av;
    if (!av || !host_.View()) return;
    int position = 0;
    int duration = 0;
    av->GetMediaShareProgress(&position, &duration);
    host_.View()->Seats().SetMediaPlayPos(position);
    if (m_bMediaProgressUpdate) host_.View()->Seats().SetMediaProgress(position);
}

// ---- The media share's playback status ----

void RoomShares::OnMediaShareStatus(int status) {
    // Stored before the status is acted on, because ShareMediaControl decides by it. Values from
    // -2 to 3 are kept and others become -1, so 5 is stored as -1.
    m_mediaShareState = status >= -2 && status <= 3 ? status : -1;
    if (status == -2) {
        VKLOG_INFO(kTag, "%s", kLogMediaError);
        ShareMediaFileOff(nullptr);
        return;
    }
    // The end of the file and a playback error take the same way out through ShareMediaFileOff,
    // which returns without closing anything while the host is busy.
    if (status == 3) {
        VKLOG_INFO(kTag, "%s", kLogMediaOver);
        ShareMediaFileOff(nullptr);
        return;
    }
    if (status != 1) return;
    VKLOG_INFO(kTag, kLogMediaPlay, IsPushMedia());
    // The playing status can come more than once in a share, for instance after a pause. The flag
    // keeps a push that was already started from being started again.
    if (IsPushMedia() || !host_.Services().av) return;
    int position = 0;
    int duration = 0;
    host_.Services().av->GetMediaShareProgress(&position, &duration);
    // A file of 5 seconds plays without a push, one of 6 is pushed. The push flag stays false for
    // the short one.
    if (duration < kShortestPushedMedia) {
        VKLOG_INFO(kTag, kLogMediaShort, duration);
        return;
    }
    // Set before the asynchronous start, so another playing status that arrives while the start is
    // pending does not begin a second push. ShareMediaFileOff clears it again once the share has
    // closed.
    SetPushMedia(true);
    host_.Services().av->StartPushMediaStream([this, alive = alive_.Token()](int code, std::string text) {
        VKLOG_INFO(kTag, kLogMediaPushEnd, code, text.c_str());
        if (!alive.IsValid()) return;
        if (code == 0) {
            SetMediaProgressUpdate(true);
            if (host_.View()) host_.View()->Seats().SetPlayState(true);
            return;
        }
        // The push could not start, so the whole share is stopped, and this is requested before
        // the failure box is shown.
        ShareMediaFileOff(nullptr);
        SetMediaProgressUpdate(false);
        MyMsgBox::Show(host_.View() ? host_.View()->GetHwnd() : nullptr, kTextMediaPushFailed, L"", 0);
    });
}
