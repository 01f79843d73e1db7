// The ZEGO::MEDIAPLAYER functions: each is served by the created player of its index; a call on a player not
// created is recorded and does nothing.
#include "zego/MediaPlayer.h"

#include "zego/ZegoHub.h"

namespace {

// Forwards the vendor's free functions to player objects kept by the hub singleton. Most calls go
// through PlayerOr, which finds the player by index or records the call and returns null, so a
// call made before InitWithType succeeds has no effect. No state is kept here: players, callbacks
// and the recorder belong to the hub.
zego::ZegoHub& Hub() { return zego::ZegoHub::Instance(); }

// The created player of that index; a call on a player not created is recorded and does nothing.
zego::ZegoMediaPlayer* PlayerOr(const char* name, int index) {
    if (zego::ZegoMediaPlayer* player = Hub().Player(index)) {
        return player;
    }
    // Only the failed lookup is recorded here, with the index as second argument: Stop(2) without
    // a player gives "Stop" with "(no player)" and "2".
    Hub().Recorder().Record(name, {"(no player)", std::to_string(index)});
    return nullptr;
}

}  // namespace

namespace ZEGO {
namespace MEDIAPLAYER {

bool InitWithType(int type, int index) { return Hub().InitPlayer(type, index); }

// Looks the player up directly instead of through PlayerOr, so the record has the same form
// whether or not the player exists; null comes back when it does not.
ZegoMediaPlayerHandle* GetMediaPlayer(int index) {
    Hub().Recorder().Record("GetMediaPlayer", {std::to_string(index)});
    // The handle class is only declared, so callers can hold and compare the pointer but cannot
    // use the object through it.
    return reinterpret_cast<ZegoMediaPlayerHandle*>(Hub().Player(index));
}

void SetEventCallback(IZegoMediaPlayerEventCallback* callback, int index) {
    if (zego::ZegoMediaPlayer* p = PlayerOr("SetEventCallback", index)) {
        p->SetEventCallback(callback);
    }
}
void SetVideoDataCallback(IZegoMediaPlayerVideoDataCallback* callback, int format, int index) {
    if (zego::ZegoMediaPlayer* p = PlayerOr("SetVideoDataCallback", index)) {
        p->SetVideoDataCallback(callback, format);
    }
}
void SetVolume(int volume, int index) {
    if (zego::ZegoMediaPlayer* p = PlayerOr("SetVolume", index)) {
        p->SetVolume(volume);
    }
}
void SetView(void* view, int index) {
    if (zego::ZegoMediaPlayer* p = PlayerOr("SetView", index)) {
        p->SetView(view);
    }
}
void SetAudioStream(int stream, int index) {
    if (zego::ZegoMediaPlayer* p = PlayerOr("SetAudioStream", index)) {
        p->SetAudioStream(stream);
    }
}
void Load(const char* path, int index) {
    if (zego::ZegoMediaPlayer* p = PlayerOr("Load", index)) {
        p->Load(path);
    }
}
void Start(const char* path, bool repeat, long startPositionMs, int index) {
    if (zego::ZegoMediaPlayer* p = PlayerOr("Start", index)) {
        p->Start(path, repeat, startPositionMs);
    }
}
void Stop(int index) {
    if (zego::ZegoMediaPlayer* p = PlayerOr("Stop", index)) {
        p->Stop();
    }
}
void Pause(int index) {
    if (zego::ZegoMediaPlayer* p = PlayerOr("Pause", index)) {
        p->Pause();
    }
}
void Resume(int index) {
    if (zego::ZegoMediaPlayer* p = PlayerOr("Resume", index)) {
        p->Resume();
    }
}
void SeekTo(long positionMs, int index) {
    if (zego::ZegoMediaPlayer* p = PlayerOr("SeekTo", index)) {
        p->SeekTo(positionMs);
    }
}
long GetDuration(int index) {
    zego::ZegoMediaPlayer* p = PlayerOr("GetDuration", index);
    // 0 also stands for "no player", so a caller cannot tell that case from a player that itself
    // answers 0.
    return p != nullptr ? p->GetDuration() : 0;
}
long GetCurrentDuration(int index) {
    zego::ZegoMediaPlayer* p = PlayerOr("GetCurrentDuration", index);
    return p != nullptr ? p->GetCurrentDuration() : 0;
}

}  // namespace MEDIAPLAYER
}  // namespace ZEGO
