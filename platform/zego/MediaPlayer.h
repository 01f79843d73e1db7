// The LiveRoom SDK's media players: a player per index (0 to 3) that loads a local media file, plays it at the
// file's pace on the clock layer (win/Clock.h) and hands its decoded video as I420 planes to the video-data
// callback. Only local files are opened (FFmpeg's "file" protocol).
//
// Events: OnLoadComplete after Load; OnPlayStart when playback starts; OnPlayPause, OnPlayResume, OnSeekComplete
// and OnPlayStop answer their calls; OnPlayEnd when a playback that does not repeat reaches the file's end;
// OnPlayError when a file cannot be opened or read. Stop answers OnPlayStop only while a file is loaded or playing
// (not after the end).
//
// Threads: calls from any thread. Events run on the SDK's event thread, in order; video data on the player's own
// thread. Neither runs on the caller's thread.
#pragma once

#include "zego/ZegoTypes.h"

namespace ZEGO {
namespace MEDIAPLAYER {

// An opaque handle of a created player.
class ZegoMediaPlayerHandle;

// The layout of a decoded frame: eight 32-bit values.
struct ZegoMediaPlayerVideoDataFormat {
    int width = 0;
    int height = 0;
    int strides[4] = {};
    int rotation = 0;
    int pixelFormat = 0;  // ZEGO::AV::PixelFormat
};

class IZegoMediaPlayerEventCallback {
public:
    virtual ~IZegoMediaPlayerEventCallback() = default;

    virtual void OnPlayStart(int /*index*/) {}
    virtual void OnPlayError(int /*errorCode*/, int /*index*/) {}
    virtual void OnPlayEnd(int /*index*/) {}
    virtual void OnSeekComplete(int /*errorCode*/, long /*positionMs*/, int /*index*/) {}
    virtual void OnPlayPause(int /*index*/) {}
    virtual void OnPlayResume(int /*index*/) {}
    virtual void OnPlayStop(int /*index*/) {}
    virtual void OnLoadComplete(int /*index*/) {}
};

class IZegoMediaPlayerVideoDataCallback {
public:
    virtual ~IZegoMediaPlayerVideoDataCallback() = default;

    // planes and lengths: Y, U, V.
    virtual void OnPlayVideoData(const char** /*planes*/, int* /*lengths*/,
                                 const ZegoMediaPlayerVideoDataFormat& /*format*/, int /*index*/) {}
};

// Player error codes.
constexpr int kPlayerErrorOpen = -1;    // the file cannot be opened or holds no playable stream
constexpr int kPlayerErrorRead = -2;    // reading or decoding failed
constexpr int kPlayerErrorNoFile = -3;  // started without a file
constexpr int kPlayerErrorSeek = -4;    // the position cannot be reached

constexpr int kMediaPlayerCount = 4;

// Creates the player of that index (type 0: a file player). True when it exists afterwards.
bool InitWithType(int type, int index);
// The player of that index, or null before InitWithType.
ZegoMediaPlayerHandle* GetMediaPlayer(int index);
void SetEventCallback(IZegoMediaPlayerEventCallback* callback, int index = 0);
// format: the pixel format wanted (1, I420, is the only one delivered).
void SetVideoDataCallback(IZegoMediaPlayerVideoDataCallback* callback, int format, int index = 0);
void SetVolume(int volume, int index = 0);
void SetView(void* view, int index = 0);
void SetAudioStream(int stream, int index = 0);
void Load(const char* path, int index = 0);
void Start(const char* path, bool repeat, long startPositionMs = 0, int index = 0);
void Stop(int index = 0);
void Pause(int index = 0);
void Resume(int index = 0);
void SeekTo(long positionMs, int index = 0);
long GetDuration(int index = 0);
long GetCurrentDuration(int index = 0);

}  // namespace MEDIAPLAYER
}  // namespace ZEGO
