// The Zego adapter's media file and side information: sharing a media file through the vendor's media player on the
// auxiliary channel, and sending side information inside the published stream.
#include <cstring>
#include <utility>

#include "liveMerge/impl_zego/CVKLiveAPI_Zego.h"
#include "liveMerge/impl_zego/ZegoPicture.h"
#include "util/OnairLog.h"
#include "util/StringUtils.h"
#include "util/TextConv.h"
#include "win/Guid.h"
#include "zego/LiveRoom.h"

// Log texts (literals: the log macros join them with their prefix at compile time).
#define TXT_OPEN_MEDIA "zego sdk openMediaFile file:%s"
#define TXT_OPEN_MEDIA_BUSY "zego sdk openMediaFile auxiliary channel busy subDevice:%d,mediaState:%d"
#define TXT_FORGET_PLAYER "zego sdk openMediaFile forgets the previous player"
#define TXT_NO_PLAYER "zego sdk %s without a player"
#define TXT_PREVIEW_REFUSED "zego sdk openMediaFile StartPreview refused"
#define TXT_SEI_BAD "zego sdk sendSEIMsg without data size:%d"
#define TXT_SEI_QUEUED "zego sdk sendSEIMsg size:%d,repeatCount:%d"
#define TXT_SEI_NO_GUID "zego sdk sendSEIMsg no message id"

namespace VKLiveMergeInter {
namespace {

constexpr char kDefaultPicture[] = "defualt-push.bmp";
constexpr char kMp3Extension[] = "mp3";
constexpr int kPlayerIndex = 0;
constexpr int kPlayerVolume = 100;
constexpr int kVideoDataFormatI420 = 1;
// One send is made per pass, so with passes 1000 ms apart the ten sends of a message spread over
// roughly nine seconds.
constexpr int kSeiSends = 10;
constexpr size_t kSeiIdBytes = 16;
constexpr uint64_t kSeiPassMs = 1000;
constexpr uint64_t kPicturePassMs = 100;
constexpr int kPixelFormatBgra = 4;
constexpr unsigned int kTimeScaleMs = 1000;

// Building a std::string from a null pointer is undefined, so null becomes an empty text.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

// The text after the last "." of a file name; empty without one.
std::string Extension(const std::string& file) {
    const size_t dot = file.rfind('.');
    return dot == std::string::npos ? std::string() : file.substr(dot + 1);
}

}  // namespace

// A refusal reaches the sink at once as -1. When all checks pass, the last step is Load, and
// nothing is reported from here.
void CVKLiveAPI_Zego::openMediaFile(const char* fileName, void* view) {
    using namespace ZEGO;
    const std::string file = Text(fileName);
    ONAIR_LOGI(TXT_OPEN_MEDIA, file.c_str());
    auto refuse = [&] {
        if (auto* sink = Sink()) {
            sink->onOpenMediaFile(file.c_str(), -1);
        }
    };
    // Either mark is enough to refuse, and this test comes before any change, so the file already
    // open is left undisturbed.
    if (subDeviceOpen_.load() || mediaState_.load() != 0) {
        ONAIR_LOGE(TXT_OPEN_MEDIA_BUSY, subDeviceOpen_.load() ? 1 : 0, mediaState_.load());
        refuse();
        return;
    }
    {
        // The still picture belongs to an MP3 only: any other file clears one an earlier MP3 set.
        std::lock_guard<std::mutex> lock(mediaMutex_);
        defaultPicture_.clear();
        if (Extension(file) == kMp3Extension) {
            defaultPicture_ = vklive::WideToUtf8(vklive::GetExeDirectory()) + kDefaultPicture;
        }
    }
    // A refused preview leaves the player pointer set while both busy marks stay down, so a later
    // open can arrive here with a player still recorded.
    if (m_pVodPlayer.exchange(nullptr) != nullptr) {
        ONAIR_LOGW(TXT_FORGET_PLAYER);
    }
    // closeMediaFile reads this mark to choose between finishing at once and waiting for the stop
    // event, so a value left from the previous file must not survive.
    mediaEnded_.store(false);
    mediaDuration_.store(0);
    MEDIAPLAYER::InitWithType(0, kPlayerIndex);
    MEDIAPLAYER::ZegoMediaPlayerHandle* player = MEDIAPLAYER::GetMediaPlayer(kPlayerIndex);
    if (player == nullptr) {
        ONAIR_LOGE(TXT_NO_PLAYER, "openMediaFile");
        refuse();
        return;
    }
    m_pVodPlayer.store(player);
    mediaStopping_.store(false);
    MEDIAPLAYER::SetEventCallback(this, kPlayerIndex);
    MEDIAPLAYER::SetVideoDataCallback(this, kVideoDataFormatI420, kPlayerIndex);
    // DetachMediaPlayer acts only when this is set, so it follows the registration of both
    // callbacks.
    mediaCallbacksSet_.store(true);
    MEDIAPLAYER::SetVolume(kPlayerVolume, kPlayerIndex);
    if (!LIVEROOM::StartPreview(AV::kPublishChannelAux)) {
        ONAIR_LOGE(TXT_PREVIEW_REFUSED);
        refuse();
        return;
    }
    if (view != nullptr) {
        MEDIAPLAYER::SetView(view, kPlayerIndex);
    }
    // State, busy mark and file name are all in place before Load, so an event the player raises
    // for this file finds them set.
    mediaState_.store(1);
    subDeviceOpen_.store(true);
    {
        std::lock_guard<std::mutex> lock(mediaMutex_);
        mediaFileName_ = file;
    }
    MEDIAPLAYER::SetAudioStream(0, kPlayerIndex);
    MEDIAPLAYER::Load(file.c_str(), kPlayerIndex);
}

// The close ends in one of two places: here, if the media had already ended, or in the player's
// stop event. Without a player the sink gets -1 and nothing else changes.
void CVKLiveAPI_Zego::closeMediaFile(const char* fileName) {
    const std::string file = Text(fileName);
    auto* sink = Sink();
    if (m_pVodPlayer.load() == nullptr) {
        ONAIR_LOGE(TXT_NO_PLAYER, "closeMediaFile");
        if (sink != nullptr) {
            sink->onCloseMediaFile(file.c_str(), -1);
        }
        return;
    }
    // Set before Stop, so a stop event that arrives while Stop is still running already finds the
    // close under way.
    mediaStopping_.store(true);
    ZEGO::MEDIAPLAYER::Stop(kPlayerIndex);
    mediaStarted_.store(false);
    // Reading and clearing in one step means an ended mark settles a single close.
    if (!mediaEnded_.exchange(false)) {
        // The player's stop event finishes the close.
        return;
    }
    mediaState_.store(0);
    subDeviceOpen_.store(false);
    m_pVodPlayer.store(nullptr);
    mediaStopping_.store(false);
    if (sink != nullptr) {
        sink->onCloseMediaFile(file.c_str(), 0);
    }
}

// Only the failure is reported from here, as -1 without a player; a pause passed to the player
// returns with no word to the sink. resumeMediaFile works the same way.
void CVKLiveAPI_Zego::pauseMediaFile(const char* fileName) {
    if (m_pVodPlayer.load() != nullptr) {
        ZEGO::MEDIAPLAYER::Pause(kPlayerIndex);
        return;
    }
    ONAIR_LOGE(TXT_NO_PLAYER, "pauseMediaFile");
    if (auto* sink = Sink()) {
        sink->onPauseMediaFile(Text(fileName).c_str(), -1);
    }
}

void CVKLiveAPI_Zego::resumeMediaFile(const char* fileName) {
    if (m_pVodPlayer.load() != nullptr) {
        ZEGO::MEDIAPLAYER::Resume(kPlayerIndex);
        return;
    }
    ONAIR_LOGE(TXT_NO_PLAYER, "resumeMediaFile");
    if (auto* sink = Sink()) {
        sink->onResumeMediaFile(Text(fileName).c_str(), -1);
    }
}

int64_t CVKLiveAPI_Zego::getMediaDuration(const char*) {
    if (m_pVodPlayer.load() == nullptr) {
        return -1;
    }
    // The division gives whole seconds and drops the rest: 61999 becomes 61. Without a player the
    // answer is -1, which differs from a duration of 0.
    return static_cast<int64_t>(ZEGO::MEDIAPLAYER::GetDuration(kPlayerIndex)) / 1000;
}

int64_t CVKLiveAPI_Zego::getMediaPos(const char*) {
    if (m_pVodPlayer.load() == nullptr) {
        return -1;
    }
    return static_cast<int64_t>(ZEGO::MEDIAPLAYER::GetCurrentDuration(kPlayerIndex)) / 1000;
}

int CVKLiveAPI_Zego::setMediaPos(const char*, int64_t seconds) {
    if (m_pVodPlayer.load() == nullptr) {
        return -1;
    }
    // Positions come in as seconds, the unit getMediaPos returns, and are scaled up for the
    // player: 90 becomes 90000.
    ZEGO::MEDIAPLAYER::SeekTo(static_cast<long>(seconds * 1000), kPlayerIndex);
    return 0;
}

std::string CVKLiveAPI_Zego::DefaultPicture() const {
    // Returns a copy made under the lock, because the picture thread reads the path while
    // openMediaFile may be replacing it.
    std::lock_guard<std::mutex> lock(mediaMutex_);
    return defaultPicture_;
}

// ---- side information ----

int CVKLiveAPI_Zego::sendSEIMsg(const void* data, int size, int repeatCount) {
    if (data == nullptr || size <= 0) {
        ONAIR_LOGE(TXT_SEI_BAD, size);
        return -1;
    }
    ONAIR_LOGI(TXT_SEI_QUEUED, size, repeatCount);
    win::Guid guid;
    if (win::CoCreateGuid(&guid) != win::kGuidOk) {
        ONAIR_LOGE(TXT_SEI_NO_GUID);
        return -1;
    }
    SeiMessage message;
    message.remaining = kSeiSends;
    // The message is the 16-byte id followed by the payload, so 20 bytes of data make 36. Its
    // repeated sends carry the same id, which lets a receiver tell a repeat from a new message.
    message.bytes.resize(kSeiIdBytes + static_cast<size_t>(size));
    static_assert(sizeof(guid) == kSeiIdBytes);
    std::memcpy(message.bytes.data(), &guid, kSeiIdBytes);
    std::memcpy(message.bytes.data() + kSeiIdBytes, data, static_cast<size_t>(size));
    // The lock spans both the push and the start of the thread, so two callers at once cannot each
    // start a sender.
    std::lock_guard<std::mutex> lock(seiMutex_);
    seiQueue_.push_back(std::move(message));
    if (seiRunning_) {
        return 0;
    }
    seiRunning_ = true;
    // Assigning over a joinable std::thread would end the program. StopSeiSender moves the handle
    // out as it clears the running flag, so the member is empty here.
    seiThread_ = std::thread([this] { SeiSendThread(); });
    return 0;
}

void CVKLiveAPI_Zego::SeiSendThread() {
    std::unique_lock<std::mutex> lock(seiMutex_);
    while (seiRunning_) {
        for (auto it = seiQueue_.begin(); it != seiQueue_.end();) {
            // A message used up by its tenth send is still queued, and the following pass erases
            // it.
            if (it->remaining <= 0) {
                it = seiQueue_.erase(it);
                continue;
            }
            if (it->bytes.size() > kSeiIdBytes) {
                ZEGO::MEDIASIDEINFO::SendMediaSideInfo(it->bytes.data(), static_cast<int>(it->bytes.size()), false,
                                                       ZEGO::AV::kPublishChannelMain);
            }
            --it->remaining;
            ++it;
        }
        // The wait releases the mutex, so sendSEIMsg can queue in the meantime. Only a stop ends
        // it early; a message queued during the wait goes out with the next pass.
        seiWake_.WaitFor(lock, kSeiPassMs, [this] { return !seiRunning_; });
    }
}

void CVKLiveAPI_Zego::StopSeiSender() {
    std::thread sender;
    {
        std::lock_guard<std::mutex> lock(seiMutex_);
        seiRunning_ = false;
        // Taking the handle under the lock leaves a second stop with nothing to join. The join
        // itself must run unlocked, as the sender needs the mutex to see the flag.
        sender = std::move(seiThread_);
    }
    seiWake_.NotifyAll();
    if (sender.joinable()) {
        sender.join();
    }
}

// ---- the still picture of an MP3 ----

void CVKLiveAPI_Zego::pushPictureFile(const std::string& path) {
    BgraPicture picture;
    if (!LoadBgraPicture(path, &picture)) {
        return;
    }
    const FramePair local = LocalPair();
    if (local.fn != nullptr) {
        // I420 takes one and a half bytes per pixel, so a 640x480 picture needs 460800.
        std::vector<uint8_t> i420(static_cast<size_t>(picture.width) * picture.height * 3 / 2);
        BgraToI420(picture.data.data(), picture.width, picture.height, i420.data());
        VKLiveMerge::MergeVideoFrame frame;
        frame.format = 1;
        frame.size = static_cast<int>(i420.size());
        frame.width = picture.width;
        frame.height = picture.height;
        frame.timeStamp = 0;
        frame.data = i420.data();
        local.fn(MediaFileName().c_str(), VKLiveMerge::kMergeMediaFile, &frame, local.user);
    }
    AVE::VideoCaptureFormat format;
    format.width = picture.width;
    format.height = picture.height;
    // BGRA rows are four bytes per pixel without padding: 640 pixels give a stride of 2560. The
    // capture side gets this original, while the local callback gets the I420 copy.
    format.strides[0] = picture.width * 4;
    format.pixelFormat = kPixelFormatBgra;
    captureFactory_.PushStill(reinterpret_cast<const char*>(picture.data.data()), static_cast<int>(picture.data.size()),
                              format, win::NowMs(), kTimeScaleMs);
}

// An earlier feeder must have been stopped first, since assigning over a joinable thread ends the
// program.
void CVKLiveAPI_Zego::StartPictureFeeder() {
    std::lock_guard<std::mutex> lock(pictureMutex_);
    pictureRunning_ = true;
    pictureThread_ = std::thread([this] { PictureFeedThread(); });
}

// Returns true only if there was a feeder to join, and by then it has finished its last push. The
// feeder must not call this itself, as it would be joining its own thread.
bool CVKLiveAPI_Zego::StopPictureFeeder() {
    std::thread feeder;
    {
        std::lock_guard<std::mutex> lock(pictureMutex_);
        pictureRunning_ = false;
        feeder = std::move(pictureThread_);
    }
    pictureWake_.NotifyAll();
    if (!feeder.joinable()) {
        return false;
    }
    feeder.join();
    return true;
}

void CVKLiveAPI_Zego::PictureFeedThread() {
    std::unique_lock<std::mutex> lock(pictureMutex_);
    while (pictureRunning_) {
        // Loading and pushing run unlocked, so a stop can set its flag meanwhile; the path is
        // fetched anew on each pass, so a change shows on the next one.
        lock.unlock();
        pushPictureFile(DefaultPicture());
        lock.lock();
        pictureWake_.WaitFor(lock, kPicturePassMs, [this] { return !pictureRunning_; });
    }
}

void CVKLiveAPI_Zego::DetachMediaPlayer() {
    // The player holds a pointer to this object from openMediaFile on, so this must run before the
    // object goes away. The exchange makes a repeated call do nothing.
    if (!mediaCallbacksSet_.exchange(false)) return;
    ZEGO::MEDIAPLAYER::SetEventCallback(nullptr, kPlayerIndex);
    ZEGO::MEDIAPLAYER::SetVideoDataCallback(nullptr, kVideoDataFormatI420, kPlayerIndex);
}

}  // namespace VKLiveMergeInter
