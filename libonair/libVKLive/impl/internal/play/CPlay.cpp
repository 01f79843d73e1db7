// The player of one remote stream played from the CDN.
#include "libVKLive/impl/internal/play/CPlay.h"

#include <cstring>
#include <exception>
#include <vector>

#include "common/LibraryThreads.h"
#include "libVKLive/impl/internal/CInternalStore.h"
#include "libVKLive/impl/internal/CStream.h"
#include "player/PlayerSDK.h"
#include "player/VideoRenderer.h"
#include "util/OnairLog.h"

namespace PlaySDKLocal {
namespace {

constexpr int kTimeoutValue = 20000;
constexpr int kMaxRetries = 100000;
constexpr int kAttachFlags = 100000;
constexpr uint16_t kSeiType = 10;
constexpr int kSeiSpare = 3;  // bytes allocated past the SEI data

// The name is used in log lines only. Statuses 3, 4 and 5 share one text, and a status without a
// case, such as 8, gives null, which onStatus logs as an error.
const char* StatusName(int status) {
    switch (status) {
        case 0:
            return "SC_Ready";
        case 1:
            return "SC_Retry";
        case 2:
            return "SC_timeout";
        case 3:
        case 4:
        case 5:
            return "SC_ERR(Read|Connect|Init)";
        case 6:
            return "SC_Play";
        case 7:
            return "SC_Pause";
        case 9:
            return "SC_Finish";
        default:
            return nullptr;
    }
}

// Reverses context(): the pointer carries a number, not an address, and must not be dereferenced.
// A late callback therefore looks its stream up by id and cannot reach a destroyed CPlay through
// the context.
int32_t IdOf(void* context) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(context)); }

// The pulled stream with that numeric id, or null.
std::shared_ptr<VKLIVE_INTER::CStream> FindPulled(int32_t id) {
    // The isPull() test keeps a stream that is not pulled from matching on its number alone.
    return VKLIVE_INTER::CInternalStore::getInstance()->findStream(
        [id](const VKLIVE_INTER::CStream& s) { return s.isPull() && s.streamId() == id; });
}

// Null for a null stream, for a stream without a player, and for a player that is not a CPlay, so
// callers need just one check.
std::shared_ptr<CPlay> PlayOf(const std::shared_ptr<VKLIVE_INTER::CStream>& stream) {
    return stream ? std::dynamic_pointer_cast<CPlay>(stream->player()) : nullptr;
}

}  // namespace

CPlay::CPlay(std::shared_ptr<PlaySDK::PlayTarget> target) : target_(std::move(target)) {}

CPlay::~CPlay() = default;

// The address is for comparing or printing. It does not keep the player alive, and Stop or restart
// may release that player right after the lock is gone.
const void* CPlay::currentPlayer() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return player_.get();
}

std::string CPlay::playUrl() const {
    std::shared_ptr<playersdk::PlayerSDK> player;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The shared copy keeps the player alive during GetPlayUrl, which runs outside the lock,
        // even if Stop or restart drops player_ meanwhile.
        player = player_;
    }
    return player ? player->GetPlayUrl() : std::string();
}

// Widens the id to pointer size, which IdOf undoes. An id of 0 becomes a null context, which the
// static callbacks ignore.
void* CPlay::context() const { return reinterpret_cast<void*>(static_cast<intptr_t>(streamId_)); }

// Start and restart both call this before Attach, so a replacement player gets the same callbacks
// and retry settings as the first. The SEI callback is not set here; both register it after
// Attach.
void CPlay::configure(playersdk::PlayerSDK& player) const {
    player.OnStatus(&CPlay::StatusCallback, context());
    player.SetCallback(&CPlay::FrameCallback, context(), false, 0);
    player.SetTimeout(kTimeoutValue);
    player.SetMaxRetryTimes(kMaxRetries);
    player.SetForceRetry(true);
}

// Records the stream and its settings, then attaches and plays on the existing player, or on a new
// one. The answer 0 means that no exception was thrown; the library's attach and play results go
// into the log line only.
int CPlay::Start(int32_t streamId, const std::string& url, VKLIVE::WindowHandle window,
                 const VKLIVE::PlayOptions& options) {
    std::shared_ptr<playersdk::PlayerSDK> player;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Held weakly, and empty when no pulled stream has this id; onStatus and onVideo then log
        // that and stop.
        stream_ = FindPulled(streamId);
        streamId_ = streamId;
        url_ = url;
        hwnd_ = window;
        options_ = options;
        player = player_;
    }
    std::string text = "sdk:play.Start sId:" + std::to_string(streamId) + " old avPlay:" + (player ? "1" : "0");
    try {
        // A player left from an earlier Start is configured and attached again instead of being
        // replaced.
        if (!player) {
            player = std::make_shared<playersdk::PlayerSDK>();
            std::lock_guard<std::mutex> lock(mutex_);
            // Stored before Attach and Play, so Stop and Pause can already reach the new player
            // while it is starting.
            player_ = player;
        }
        ONAIR_LOGI("sdk:play.Start +++player sId:%d url:'%s'", streamId, url.c_str());
        configure(*player);
        const int attach = player->Attach(url, reinterpret_cast<void*>(window), kAttachFlags);
        text += " avPlayer attach:" + std::to_string(attach);
        player->SetLiveQuestionCallback(&CPlay::SeiCallback, context());
        const int play = player->Play();
        text += " play:" + std::to_string(play);
        ONAIR_LOGI("%s", text.c_str());
        return 0;
    } catch (const std::exception& e) {
        ONAIR_LOGE("sdk:play.Start sId:%d url:'%s' avPlayer error:%s", streamId, url.c_str(), e.what());
        return -1;
    }
}

int CPlay::Stop() {
    std::shared_ptr<playersdk::PlayerSDK> player;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Works on a shared copy, so the library calls below run without the lock and on a player
        // that stays alive until they end.
        player = player_;
    }
    if (!player) {
        ONAIR_LOGE("sdk:play.Stop avPlay:%d", 0);
        return -1;
    }
    ONAIR_LOGI("sdk:play.Stop from CDN +++avPlayer");
    const int result = player->Stop();
    // The callbacks are taken off after the player has stopped. The copy in `player` is still
    // valid here, whatever happened to player_.
    player->OnStatus(nullptr, nullptr);
    player->SetCallback(nullptr, nullptr, false, 0);
    ONAIR_LOGI("sdk:play.Stop from CDN ---avPlayer play:%p ret:%d", static_cast<void*>(player.get()), result);
    std::lock_guard<std::mutex> lock(mutex_);
    // A restart may have put another player in place while the lock was free, so player_ is
    // cleared only if it is still the one stopped here.
    if (player_ == player) player_.reset();
    return result;
}

int CPlay::Pause(bool pause) {
    char text[64];
    std::snprintf(text, sizeof text, "sdk:play.%s ", pause ? "Pause" : "Resume");
    std::shared_ptr<playersdk::PlayerSDK> player;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        player = player_;
    }
    if (!player) {
        ONAIR_LOGE("%s avPlay:%d", text, 0);
        return -1;
    }
    ONAIR_LOGI("+++%s", text);
    // Resuming is a plain Play() on the same player, without a new Attach.
    const int result = pause ? player->Pause() : player->Play();
    ONAIR_LOGI("---%s play:%p ret:%d", text, static_cast<void*>(player.get()), result);
    return result;
}

// Runs on the player library's thread and finds the object from the id: context to id, id to
// pulled stream, stream to its player. Answers 0 for a zero id or a found stream, and -1 when the
// stream is gone.
int CPlay::StatusCallback(playersdk::StatusCode status, void* context) {
    const int32_t id = IdOf(context);
    if (id == 0) return 0;
    const auto stream = FindPulled(id);
    if (!stream) {
        ONAIR_LOGE("sdk:play.Status onPlayerSdkVideoCB sId:%d not exist.", id);
        return -1;
    }
    if (const auto play = PlayOf(stream)) play->onStatus(status);
    return 0;
}

void CPlay::onStatus(int status) {
    std::shared_ptr<VKLIVE_INTER::CStream> stream;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The strong reference keeps the stream, and so its pull info, alive until this call ends.
        stream = stream_.lock();
    }
    if (!stream || !stream->pullInfo()) {
        ONAIR_LOGE("sdk:play.onStatus sId:%d not exist.", streamId_);
        return;
    }
    const char* name = StatusName(status);
    if (name == nullptr) {
        ONAIR_LOGE("sdk:play.onStatus pull stream. avPlay status. streamId(%u) sc(%d)",
                   static_cast<unsigned>(streamId_), status);
    }
    // The comparison covers the three error statuses as one run of values, so it relies on
    // kStatusReadError to kStatusInitError staying consecutive in the player library's numbering.
    if (status >= playersdk::kStatusReadError && status <= playersdk::kStatusInitError) {
        // The player's own thread must not stop its player: the restart runs as a task of its own.
        std::shared_ptr<CPlay> self = shared_from_this();
        // The task holds both this object and the stream, so neither can be destroyed before
        // restart() has ended.
        VKLIVE_COMMON::LibraryThreads().Start([self, stream] { self->restart(); });
    }
    // Nothing goes to the client from here: with the engine alive a known status is logged, and
    // otherwise its absence is.
    if (target_ && target_->alive.load()) {
        ONAIR_LOGW(".........sdk:play.onStatus not cb to ui obj:%p", static_cast<void*>(target_->roomHandler.load()));
        if (name != nullptr) {
            ONAIR_LOGI("sdk:play.onStatus pull stream. avPlay status. streamId(%u) sc(%d) #('%s')",
                       static_cast<unsigned>(streamId_), status, name);
        }
    } else {
        ONAIR_LOGE("sdk:play.onStatus live instance no exist.");
    }
}

void CPlay::restart() {
    std::shared_ptr<playersdk::PlayerSDK> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taking the player out under the lock makes restarts exclusive: if two errors queue two
        // tasks, a task that finds player_ empty returns without doing anything.
        old = std::move(player_);
        player_.reset();
    }
    if (!old) return;
    try {
        // The address must be read before the old player is stopped and released, because the new
        // player is attached to this text and not to url_.
        const std::string url = old->GetPlayUrl();
        old->Stop();
        old.reset();
        // Without an address there is nothing to play again, and player_ stays null.
        if (url.empty()) return;
        auto player = std::make_shared<playersdk::PlayerSDK>();
        configure(*player);
        // No window is passed here. onVideo draws the frames it receives into hwnd_ on its own
        // when that is set.
        const int attach = player->Attach(url, nullptr, kAttachFlags);
        player->SetLiveQuestionCallback(&CPlay::SeiCallback, context());
        const int play = player->Play();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The new player becomes visible to the other methods only once it has been attached
            // and told to play.
            player_ = player;
        }
        ONAIR_LOGI("sdk:play.onStatus start player avReplayer sId:%u attach:%d play:%d",
                   static_cast<unsigned>(streamId_), attach, play);
    } catch (const std::exception& e) {
        ONAIR_LOGE("create player exception '%s'", e.what());
    }
}

void CPlay::FrameCallback(bool isVideo, const void* frame, void* context) {
    const int32_t id = IdOf(context);
    // Audio frames are dropped here, so onVideo can treat the frame as a Bitmap.
    if (id == 0 || frame == nullptr || !isVideo) return;
    const auto stream = FindPulled(id);
    if (!stream) {
        ONAIR_LOGE("sdk:play.onVideo sId:%d not exist.", id);
        return;
    }
    if (const auto play = PlayOf(stream)) play->onVideo(frame);
}

// A fixed table, with no arithmetic relation between the two numberings: 3 becomes 9 and 5 becomes
// 1. Format 6 has no entry and gives 0, which makes onVideo drop the frame.
int CPlay::FrameFormat(int playerFormat) {
    switch (playerFormat) {
        case 1:
            return 11;
        case 2:
            return 12;
        case 3:
            return 9;
        case 4:
            return 10;
        case 5:
            return 1;
        case 7:
            return 2;
        default:
            return 0;
    }
}

// Several type codes may share a kind: 1001, 2001 and 5001 all give 1. The order of the codes says
// nothing about the result, as 4001 gives 4 and 6001 gives 3.
int CPlay::StreamKind(int streamType) {
    switch (streamType) {
        case 1001:
        case 2001:
        case 5001:
            return 1;
        case 3001:
            return 2;
        case 4001:
            return 4;
        case 6001:
            return 3;
        case 7001:
            return 5;
        default:
            return 0;
    }
}

void CPlay::onVideo(const void* frame) {
    const auto* bitmap = static_cast<const playersdk::Bitmap*>(frame);
    // Checked first, because the handler pointers in target_ are of use only while the engine
    // exists.
    if (!target_ || !target_->alive.load()) {
        ONAIR_LOGE("sdk:play.onVideo live instance no exist.");
        return;
    }
    std::shared_ptr<VKLIVE_INTER::CStream> stream;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stream = stream_.lock();
    }
    if (!stream || !stream->pullInfo()) {
        ONAIR_LOGE("sdk:play.onVideo pull stream(%d) info not exist.", stream ? 1 : 0);
        return;
    }
    // A frame takes one of two roads: with a window it is drawn here and the device handler does
    // not see it; without one it is converted and handed to the handler.
    if (hwnd_ != 0) {
        std::shared_ptr<playersdk::VideoRenderer> renderer;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Created with the first frame that has to be drawn and then kept for later ones. The
            // local copy lets Init, Push and Draw run outside the lock.
            if (!renderer_) renderer_ = std::make_shared<playersdk::VideoRenderer>();
            renderer = renderer_;
        }
        renderer->Init(bitmap->width, bitmap->height, reinterpret_cast<void*>(hwnd_));
        renderer->Push(bitmap);
        renderer->Draw();
        ONAIR_LOGI("sdk:play.onVideo play stream(%s) render hwnd success", stream->idText().c_str());
        return;
    }
    // Loaded once, so the pointer tested for null is the same one that is called below, even if
    // the engine changes it in between.
    VKLIVE::VKDeviceHandler* handler = target_->deviceHandler.load();
    if (handler == nullptr) return;
    const int format = FrameFormat(bitmap->format);
    if (format == 0) {
        ONAIR_LOGW("sdk:play.convertVideoFrame failed. - unsupport video format:%d", bitmap->format);
        return;
    }
    VKLIVE::EngineVideoFrame video;
    video.format = format;
    video.width = bitmap->width;
    video.height = bitmap->height;
    video.length = bitmap->size;
    // The pixels are not copied: the frame points into the player's bitmap. The cast is needed
    // because the field is not const.
    video.data = const_cast<uint8_t*>(bitmap->data);
    const int streamType = stream->pullInfo()->st;
    int kind = StreamKind(streamType);
    // An unknown stream type only causes a warning; the frame is still delivered, with kind 0.
    if (kind == 0) {
        ONAIR_LOGW("sdk:play.onVideo convertVideoFrame unsupport stream(%s) type:%d", stream->idText().c_str(),
                   streamType);
    }
    handler->onRemoteVideo(stream->pullInfo()->uid.c_str(), kind, stream->idText().c_str(), &video);
}

void CPlay::SeiCallback(const char* data, int size, void* context) {
    const int32_t id = IdOf(context);
    // A zero id gives a null stream, and PlayOf passes that on as a null player, so the single
    // test of `play` below covers every case.
    const auto stream = id != 0 ? FindPulled(id) : nullptr;
    const auto play = PlayOf(stream);
    ONAIR_LOGI("......sdk:play.onSEI info uData:%d/%p obj:%p", id, context, static_cast<void*>(play.get()));
    if (play) play->onSei(stream->idText(), data, size);
}

void CPlay::onSei(const std::string& streamId, const char* data, int size) {
    if (!target_ || !target_->alive.load()) {
        ONAIR_LOGE("sdk:play.onSEI live instance no exist.");
        return;
    }
    VKLIVE::RoomEventHandler* handler = target_->roomHandler.load();
    if (handler == nullptr || data == nullptr || size <= 0) return;
    // The bytes past the data are zero: 5 bytes of SEI give a buffer of 8, the last 3 of them 0,
    // while message.size stays 5.
    std::vector<uint8_t> copy(static_cast<size_t>(size) + kSeiSpare, 0);
    std::memcpy(copy.data(), data, static_cast<size_t>(size));
    VKLIVE::SeiMessage message;
    message.data = copy.data();
    message.size = size;
    message.type = kSeiType;
    message.streamId = streamId.c_str();
    // The message and the buffer behind it are locals, so a handler that needs the data after it
    // returns must copy it.
    handler->onSEI(&message);
}

}  // namespace PlaySDKLocal
