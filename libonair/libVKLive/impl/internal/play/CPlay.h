// The player of one remote stream played from the CDN: drives the player library's PlayerSDK and turns its callbacks
// into the room engine's events (frames to the device handler or drawn into a window, SEI data to the room handler,
// statuses logged), restarting the player after a read, connect or init error.
//
// Threads: Start, Stop and Pause come from the engine's caller; the status, frame and SEI callbacks from the player
// library's threads. The player and renderer pointers sit under the object's own lock, held only to read or swap
// them, never while the library is called nor while a handler runs. An error restart runs as a task of the library's
// thread group, holding the object (shared), never on the player's own thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "libVKLive/impl/internal/play/IPlay.h"
#include "libVKLive/impl/internal/play/PlayTarget.h"
#include "player/PlayerTypes.h"

namespace playersdk {
class PlayerSDK;
class VideoRenderer;
}  // namespace playersdk

namespace VKLIVE_INTER {
class CStream;
}

namespace PlaySDKLocal {

class CPlay : public PlaySDK::IPlay, public std::enable_shared_from_this<CPlay> {
public:
    explicit CPlay(std::shared_ptr<PlaySDK::PlayTarget> target);
    ~CPlay() override;
    CPlay(const CPlay&) = delete;
    CPlay& operator=(const CPlay&) = delete;

    int Start(int32_t streamId, const std::string& url, VKLIVE::WindowHandle window,
              const VKLIVE::PlayOptions& options) override;
    int Stop() override;
    int Pause(bool pause) override;

    // The player now in use (null when stopped) and the address it plays, for diagnostics.
    const void* currentPlayer() const;
    std::string playUrl() const;

    // The library's callbacks; the context is the stream's numeric id.
    static int StatusCallback(playersdk::StatusCode status, void* context);
    static void FrameCallback(bool isVideo, const void* frame, void* context);
    static void SeiCallback(const char* data, int size, void* context);

    // The engine's frame format of a player pixel format (0 when unsupported) and the client's stream kind of a
    // stream type code (0 when unknown).
    static int FrameFormat(int playerFormat);
    static int StreamKind(int streamType);

private:
    void onStatus(int status);
    void onVideo(const void* frame);
    // A live message inside the played stream `streamId` (its id text).
    void onSei(const std::string& streamId, const char* data, int size);
    // Stops the player and plays its address again on a new one (statuses 3, 4 and 5).
    void restart();
    // Registers the callbacks and the retry settings of a new player.
    void configure(playersdk::PlayerSDK& player) const;
    void* context() const;

    std::shared_ptr<PlaySDK::PlayTarget> target_;
    std::weak_ptr<VKLIVE_INTER::CStream> stream_;  // weak: the stream holds this player
    int32_t streamId_ = 0;
    std::string url_;
    VKLIVE::WindowHandle hwnd_ = 0;
    VKLIVE::PlayOptions options_;
    mutable std::mutex mutex_;  // player_, renderer_, stream_
    std::shared_ptr<playersdk::PlayerSDK> player_;
    std::shared_ptr<playersdk::VideoRenderer> renderer_;
};

}  // namespace PlaySDKLocal
