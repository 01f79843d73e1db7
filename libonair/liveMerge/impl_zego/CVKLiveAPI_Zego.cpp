// The Zego adapter's set-up and rooms: construction and destruction, starting and stopping the vendor SDK, its log,
// login and the vendor room, and the operations it offers nothing behind.
#include "liveMerge/impl_zego/CVKLiveAPI_Zego.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "common/SystemStatus.h"
#include "util/OnairLog.h"
#include "zego/LiveRoom.h"

// Log texts (literals: the log macros join them with their prefix at compile time).
#define TXT_INIT_BAD_RECORD "zego sdk init faild param is err"
#define TXT_INIT_RECORD "zego sdk init userId:%s,userName:%s,appId:%s,appKey:%s"
#define TXT_REINIT "zego sdk re-init bInit:%d"
#define TXT_BAD_KEY "zego sdk init app key item %d is not 0x and one or two hex digits"
#define TXT_INIT_RESULT "zego sdk InitSDK appId:%u,signLength:%d,result:%d"
#define TXT_INIT_REPLACED "zego sdk init replaces a waiting init"
#define TXT_UNINIT_RESULT "zego sdk UnInitSDK result:%d"
#define TXT_LOG_PATH "zego sdk log folder:%s"
#define TXT_LOG_PATH_EMPTY "zego sdk SetLogPath without a path"
#define TXT_LOG_LEVEL "zego sdk SetLogLevel level:%d"
#define TXT_LOGIN_REINIT_FAILED "zego sdk login re-init faild"
#define TXT_LOGIN_NO_RECORD "zego sdk login without an init record"
#define TXT_ENTER "zego sdk EnterRoom roomId:%s"
#define TXT_ENTER_ANSWER "zego sdk enterroom bInit:%d,roomId:%s,code:%d"
#define TXT_LOGIN_ROOM_REFUSED "zego sdk LoginRoom refused roomId:%s"
#define TXT_LOGOUT_ROOM_REFUSED "zego sdk LogoutRoom refused"
#define TXT_LEAVE_NOT_IN_ROOM "zego sdk LeaveRoom bInit:%d,bEnterRoom:%d"
#define TXT_PAUSE_PLAY "zego sdk pausePlay not support streamId:%s,type:%d"
#define TXT_RESUME_PLAY "zego sdk resumePlay not support streamId:%s,type:%d"
#define TXT_SWITCH_RESOLUTION "zego sdk switchResolution not support"
#define TXT_SEND_CUSTOM "zego sdk sendCustomData not support"
#define TXT_CHANGE_ROLE "zego sdk ChangeRole not support role:%d"
#define TXT_START_RECORD "zego sdk startRecord not support"
#define TXT_STOP_RECORD "zego sdk stopRecord not support"
#define TXT_BEAUTY "zego sdk setBeautyStyle not support"
#define TXT_GREEN_SCREEN "zego sdk setGreenScreenFile not support"

namespace VKLiveMergeInter {
namespace {

constexpr char kCaptureDeviceConfig[] = "video_capture_device_id=device_path";
constexpr char kLogFolder[] = "zegoLog/";
constexpr char kEnterRoomText[] = "enter room";
constexpr char kReEnterText[] = "reEnter";
// 100 * 1024 * 1024 bytes, that is 100 MiB, passed to the vendor together with the log folder.
constexpr unsigned long long kLogMaxBytes = 104857600;
constexpr int kScreenCaptureLogLevel = 4;
constexpr int kAuxAudioSource = 2;
constexpr int kAudioDeviceMode = 1;
constexpr int kRoomRole = 1;
constexpr size_t kMaxSignBytes = 32;

// Two indices move inwards until both rest on non-blank characters. For a text of blanks alone the
// first loop runs begin up to end, the second does not start, and the result is empty.
std::string Trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    // The cast matters: isspace is undefined for a negative char, which a byte above 127 is where
    // char is signed.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])) != 0) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// One app key item: "0x" (either case) and one or two hexadecimal digits, blanks around it ignored.
bool ParseSignItem(const std::string& raw, uint8_t* out) {
    const std::string item = Trim(raw);
    // The size test comes first, so the indexing after it stays in range: "0x" plus one digit is 3
    // characters, plus two digits is 4.
    if (item.size() < 3 || item.size() > 4 || item[0] != '0' || (item[1] != 'x' && item[1] != 'X')) {
        return false;
    }
    unsigned value = 0;
    for (size_t i = 2; i < item.size(); ++i) {
        const char c = item[i];
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
        // "0x1F" gives 1 after the first digit, then 1 * 16 + 15 = 31. With two digits at most the
        // value cannot pass 255, so the narrowing to uint8_t below loses nothing.
        value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) != 0
                                                       ? c - '0'
                                                       : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    *out = static_cast<uint8_t>(value);
    return true;
}

// The app key's sign bytes: at most the first 32 items; false (with the item's number) for a malformed one.
bool ParseSign(const std::string& key, std::vector<uint8_t>* sign, int* badItem) {
    // Old contents go first, so the caller's vector holds just this key's bytes. After a failure
    // it still holds the items before the bad one.
    sign->clear();
    // An empty key is accepted and yields no bytes; init then hands InitSDK a null pointer and
    // length 0.
    if (key.empty()) {
        return true;
    }
    size_t start = 0;
    int number = 0;
    // Parsing ends with the 32nd byte, so whatever follows in the key is neither stored nor
    // checked.
    while (sign->size() < kMaxSignBytes) {
        const size_t comma = key.find(',', start);
        // Without a further comma the item is the rest of the key. A trailing comma leaves an
        // empty last item, which is refused: "0x01," fails with badItem 2.
        const std::string item = key.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Counted before parsing, so the reported number starts at 1.
        ++number;
        uint8_t byte = 0;
        if (!ParseSignItem(item, &byte)) {
            *badItem = number;
            return false;
        }
        sign->push_back(byte);
        if (comma == std::string::npos) {
            break;
        }
        // The comma was found inside the key, so start is at most key.size(), which substr still
        // accepts.
        start = comma + 1;
    }
    return true;
}

}  // namespace

// Construction starts the filter thread and leaves the vendor SDK alone; that is set up by init.
CVKLiveAPI_Zego::CVKLiveAPI_Zego() : systemStatus_(VKLIVE_COMMON::SystemStatus::instance) {
    // Running from here on, so the vendor's first frame finds the filter ready.
    filterRunning_.store(true);
    beautifyThread_ = std::thread([this] { BeautifyProcess(); });
}

// Threads are stopped first, then the vendor's pointers to this object are withdrawn, and the
// containers are emptied last. Room completions still queued are dropped uncalled here; uninit is
// the path that answers them.
CVKLiveAPI_Zego::~CVKLiveAPI_Zego() {
    // The media player's thread may be delivering a frame of a shared file right now.
    DetachMediaPlayer();
    StopFilterThread();
    StopSeiSender();
    StopPictureFeeder();
    {
        // Set under waitMutex_, so a worker that tests the flag under the same lock cannot miss
        // the change between its test and its wait.
        std::lock_guard<std::mutex> lock(waitMutex_);
        stopWait_ = true;
    }
    waitChanged_.NotifyAll();
    // Unlike in JoinWorkers, stopWait_ stays raised afterwards, since no new work may begin on a
    // dying object.
    workers_.Stop();
    // No vendor callback may reach a freed adapter, whether or not uninit ran.
    if (vendorRegistered_.exchange(false)) {
        // After uninit the flag is already false and this block is skipped. Otherwise it withdraws
        // what init registered, including after an init whose InitSDK failed.
        RegisterVendorCallbacks(false);
        zego_screencapture_reg_capture_error_notify(nullptr, nullptr);
        zego_screencapture_reg_window_moved_notify(nullptr, nullptr);
        zego_screencapture_reg_frame_notify(nullptr, nullptr);
        ZEGO::VCAP::SetVideoCaptureFactory(nullptr, ZEGO::AV::kPublishChannelAux);
        ZEGO::VIDEOFILTER::SetVideoFilterFactory(nullptr, ZEGO::AV::kPublishChannelMain);
    }
    {
        // Every container is cleared under its own lock in its own scope, so no two of these locks
        // are held together.
        std::lock_guard<std::mutex> lock(relayMutex_);
        pendingRelays_.clear();
    }
    {
        std::lock_guard<std::mutex> lock(encMutex_);
        encParams_.clear();
    }
    {
        std::lock_guard<std::mutex> lock(playMutex_);
        plays_.clear();
    }
    {
        std::lock_guard<std::mutex> lock(sideIdsMutex_);
        sideIds_.clear();
    }
    {
        std::lock_guard<std::mutex> lock(enterMutex_);
        enterCompletions_.clear();
    }
    std::lock_guard<std::mutex> lock(seiMutex_);
    seiQueue_.clear();
}

// The two directions are not mirror images: switching on sets five callbacks, switching off clears
// seven. The other two, side info and video render, are set by init itself at their own points in
// the start sequence.
void CVKLiveAPI_Zego::RegisterVendorCallbacks(bool on) {
    using namespace ZEGO;
    if (on) {
        LIVEROOM::SetLivePublisherCallback(this);
        LIVEROOM::SetLivePlayerCallback(this);
        LIVEROOM::SetRoomCallback(this);
        LIVEROOM::SetDeviceStateCallback(this);
        LIVEROOM::SetLiveEventCallback(this);
        return;
    }
    MEDIASIDEINFO::SetMediaSideCallback(nullptr);
    LIVEROOM::SetLivePublisherCallback(nullptr);
    LIVEROOM::SetLivePlayerCallback(nullptr);
    LIVEROOM::SetRoomCallback(nullptr);
    LIVEROOM::SetDeviceStateCallback(nullptr);
    LIVEROOM::SetLiveEventCallback(nullptr);
    EXTERNAL_RENDER::SetVideoRenderCallback(nullptr);
}

// The completion is parked in initCompletion_. Failures found here take it out and answer -1; when
// InitSDK returns true it stays parked, because the start's real result arrives later from the
// vendor. A true return therefore does not mean that bInit is set.
void CVKLiveAPI_Zego::init(const VKLiveMerge::MergeInitRecord& record, MergeCompletion completion) {
    MergeCompletion replaced;
    {
        std::lock_guard<std::mutex> lock(setupMutex_);
        // Swapped under the lock but called after its release, so a replaced completion may call
        // init again without deadlocking on setupMutex_.
        replaced = std::exchange(initCompletion_, completion);
    }
    if (replaced) {
        ONAIR_LOGW(TXT_INIT_REPLACED);
        replaced(-1, "");
    }
    // Takes the init completion out (so it runs once) and answers it.
    auto answer = [this](int code) {
        MergeCompletion taken;
        {
            std::lock_guard<std::mutex> lock(setupMutex_);
            // The exchange leaves null behind, so a second answer finds nothing to call.
            taken = std::exchange(initCompletion_, nullptr);
        }
        if (taken) {
            taken(code, "");
        }
    };

    ONAIR_LOGI(TXT_INIT_RECORD, record.userId.c_str(), record.userName.c_str(), record.appId.c_str(),
               vklive::MaskSecret(record.appKey).c_str());
    {
        std::lock_guard<std::mutex> lock(setupMutex_);
        // Stored before the checks below, so even a call answered with -1 replaces the record that
        // login later starts from.
        initRecord_ = record;
        hasInitRecord_ = true;
    }
    if (bInit.load()) {
        ONAIR_LOGE(TXT_REINIT, 1);
        answer(-1);
        return;
    }
    std::vector<uint8_t> sign;
    int badItem = 0;
    // The key is parsed before the first vendor call, so a malformed one leaves the vendor SDK
    // untouched.
    if (!ParseSign(record.appKey, &sign, &badItem)) {
        ONAIR_LOGE(TXT_BAD_KEY, badItem);
        answer(-1);
        return;
    }

    using namespace ZEGO;
    LIVEROOM::SetBusinessType(0);
    LIVEROOM::SetUser(record.userId.c_str(), record.userId.c_str());
    LIVEROOM::SetUseTestEnv(false);
    // Raised before anything is registered, so that the destructor clears the callbacks however
    // far the start gets.
    vendorRegistered_.store(true);
    RegisterVendorCallbacks(true);
    LIVEROOM::SetAudioDeviceMode(kAudioDeviceMode);
    LIVEROOM::SetConfig(kCaptureDeviceConfig);
    EXTERNAL_RENDER::SetVideoRenderType(AV::kVideoRenderTypeExternalI420);
    EXTERNAL_RENDER::SetVideoRenderCallback(this);
    VCAP::SetVideoCaptureFactory(&captureFactory_, AV::kPublishChannelAux);
    VIDEOFILTER::SetVideoFilterFactory(this, AV::kPublishChannelMain);
    zego_external_audio_device_set_audio_src_for_auxiliary_publish_channel(kAuxAudioSource);

    // These are C-style callbacks that receive this object as user data, so they must be reset
    // before it is freed; uninit and the destructor both do that.
    zego_screencapture_reg_capture_error_notify(&CVKLiveAPI_Zego::OnCaptureError, this);
    zego_screencapture_reg_window_moved_notify(&CVKLiveAPI_Zego::OnWindowMoved, this);
    zego_screencapture_reg_frame_notify(&CVKLiveAPI_Zego::OnCapturedFrame, this);
    zego_screencapture_init();

    // strtoul reads leading digits and gives 0 if there are none: "123abc" becomes 123. The result
    // line below logs the number actually used.
    const auto appId = static_cast<unsigned int>(std::strtoul(record.appId.c_str(), nullptr, 10));
    const bool started = LIVEROOM::InitSDK(appId, sign.empty() ? nullptr : sign.data(), static_cast<int>(sign.size()));
    ONAIR_LOGI(TXT_INIT_RESULT, appId, static_cast<int>(sign.size()), started ? 1 : 0);
    // The registrations made above stay in place on this path, until uninit or the destructor
    // removes them.
    if (!started) {
        answer(-1);
        return;
    }
    LIVEROOM::EnableAGC(false);
    LIVEROOM::SetRoomConfig(true, true);
    MEDIASIDEINFO::SetMediaSideCallback(this);
}

// Stops the senders, cuts off the vendor's callbacks, shuts the SDK down, resets the state, joins
// the workers, and finally answers whoever still waits. The completion gets 0 even if UnInitSDK
// reports failure, which is just logged. login calls this with a null completion.
void CVKLiveAPI_Zego::uninit(MergeCompletion completion) {
    StopSeiSender();
    if (StopPictureFeeder()) {
        std::lock_guard<std::mutex> lock(mediaMutex_);
        defaultPicture_.clear();
    }
    {
        std::lock_guard<std::mutex> lock(seiMutex_);
        seiQueue_.clear();
    }
    {
        std::lock_guard<std::mutex> lock(relayMutex_);
        pendingRelays_.clear();
    }
    vendorRegistered_.store(false);
    RegisterVendorCallbacks(false);
    zego_screencapture_uninit();
    zego_screencapture_reg_capture_error_notify(nullptr, nullptr);
    zego_screencapture_reg_window_moved_notify(nullptr, nullptr);
    zego_screencapture_reg_frame_notify(nullptr, nullptr);
    const bool stopped = ZEGO::LIVEROOM::UnInitSDK();
    ONAIR_LOGI(TXT_UNINIT_RESULT, stopped ? 1 : 0);
    ZEGO::VIDEOFILTER::SetVideoFilterFactory(nullptr, ZEGO::AV::kPublishChannelMain);
    ZEGO::VCAP::SetVideoCaptureFactory(nullptr, ZEGO::AV::kPublishChannelAux);
    // Reset before any completion runs, so a caller that starts again from its callback does not
    // find the old bInit or room state.
    roomState_.store(0);
    bEnterRoom.store(false);
    bInit.store(false);
    JoinWorkers();

    // With the callbacks gone, neither a waiting start nor a pending room login can be answered by the vendor.
    MergeCompletion waitingInit;
    {
        std::lock_guard<std::mutex> lock(setupMutex_);
        waitingInit = std::exchange(initCompletion_, nullptr);
    }
    if (waitingInit) {
        waitingInit(-1, "");
    }
    // The list is taken out whole, so a completion that calls EnterRoom cannot alter the vector
    // being walked. The sink hears one onEnterRoom(-1) for the failed login, while every waiting
    // completion gets its own -1.
    std::vector<MergeCompletion> pending = TakeEnterCompletions();
    if (!pending.empty()) {
        if (auto* sink = Sink()) {
            sink->onEnterRoom(-1);
        }
        for (const MergeCompletion& each : pending) {
            if (each) {
                each(-1, kEnterRoomText);
            }
        }
    }
    if (completion) {
        completion(0, "");
    }
}

// Ends the current workers but keeps the adapter usable: the flag is raised, waiters are woken and
// joined, then the flag is lowered for the next start.
void CVKLiveAPI_Zego::JoinWorkers() {
    {
        std::lock_guard<std::mutex> lock(waitMutex_);
        stopWait_ = true;
    }
    waitChanged_.NotifyAll();
    workers_.Join();
    // Lowered only after Join has returned; any earlier, a worker not yet awake could miss the
    // request and keep Join waiting.
    std::lock_guard<std::mutex> lock(waitMutex_);
    stopWait_ = false;
}

// The vendor's logs go to a subfolder of the given path: "/data/app" and "/data/app/" both become
// "/data/app/zegoLog/".
void CVKLiveAPI_Zego::SetLogPath(const char* path) {
    if (path == nullptr || *path == '\0') {
        ONAIR_LOGE(TXT_LOG_PATH_EMPTY);
        return;
    }
    std::string folder = path;
    // back() needs a non-empty string, which the check above ensures.
    if (folder.back() != '/') {
        folder += '/';
    }
    folder += kLogFolder;
    ONAIR_LOGI(TXT_LOG_PATH, folder.c_str());
    ZEGO::LIVEROOM::SetLogDirAndSize(folder.c_str(), kLogMaxBytes, nullptr);
    zego_screencapture_set_log_level(kScreenCaptureLogLevel, folder.c_str());
}

// The level is logged and not passed on to the vendor; the screen capture log keeps the level set
// in SetLogPath.
void CVKLiveAPI_Zego::SetLogLevel(int level) { ONAIR_LOGI(TXT_LOG_LEVEL, level); }

// Logging in here means having a started SDK: it answers 0 at once if bInit is set, and otherwise
// tears down and runs init again with the stored record.
void CVKLiveAPI_Zego::login(MergeCompletion completion) {
    if (bInit.load()) {
        if (completion) {
            completion(0, "");
        }
        return;
    }
    VKLiveMerge::MergeInitRecord record;
    bool hasRecord = false;
    {
        std::lock_guard<std::mutex> lock(setupMutex_);
        // Copied under the lock, because uninit and init below take setupMutex_ themselves and
        // must be called without it.
        record = initRecord_;
        hasRecord = hasInitRecord_;
    }
    // This also runs when no record exists. It answers a still waiting init and any pending room
    // entries with -1, so a login during a start cancels that start.
    uninit(nullptr);
    if (!hasRecord) {
        ONAIR_LOGE(TXT_LOGIN_NO_RECORD);
        if (completion) {
            completion(-1, "");
        }
        return;
    }
    // The completion is captured by value, since init's answer may come long after login has
    // returned. Any code other than 0 is reported as -1.
    init(record, [completion](int code, const std::string&) {
        if (code != 0) {
            ONAIR_LOGE(TXT_LOGIN_REINIT_FAILED);
        }
        if (completion) {
            completion(code == 0 ? 0 : -1, "");
        }
    });
}

// Answers success without touching the SDK or the room; uninit is what shuts things down.
void CVKLiveAPI_Zego::logout(MergeCompletion completion) {
    if (completion) {
        completion(0, "");
    }
}

// The callback object is not owned: the destructor does not delete it, so it must stay alive for
// as long as it is set.
void CVKLiveAPI_Zego::setCallback(VKLiveMerge::IMergeCallback* callback) { callback_.store(callback); }

// Call this without enterMutex_ held: the completion or the sink may call EnterRoom again, which
// locks it.
void CVKLiveAPI_Zego::AnswerEnterRoom(const std::string& roomId, int code, const MergeCompletion& completion) {
    ONAIR_LOGI(TXT_ENTER_ANSWER, bInit.load() ? 1 : 0, roomId.c_str(), code);
    if (completion) {
        completion(code, "");
    }
    if (auto* sink = Sink()) {
        sink->onEnterRoom(code);
    }
}

// Swapping in an empty list under the lock hands every waiting completion to one caller, so none
// is answered twice.
std::vector<CVKLiveAPI_Zego::MergeCompletion> CVKLiveAPI_Zego::TakeEnterCompletions() {
    std::lock_guard<std::mutex> lock(enterMutex_);
    return std::exchange(enterCompletions_, {});
}

// roomState_ steers this: 0 starts a vendor login, 1 joins the one under way, and 2 counts as
// already in the room and is answered 0 at once. Completions collect in enterCompletions_ until
// the login's single result, or uninit, takes them.
void CVKLiveAPI_Zego::EnterRoom(VKLiveMerge::MergeRoomRecord room, MergeCompletion completion) {
    ONAIR_LOGI(TXT_ENTER, room.roomId.c_str());
    if (!bInit.load()) {
        AnswerEnterRoom(room.roomId, -1, completion);
        return;
    }
    // The room id plays no part in this test, so changing rooms needs LeaveRoom first.
    if (roomState_.load() == 2) {
        if (completion) {
            completion(0, kReEnterText);
        }
        if (auto* sink = Sink()) {
            sink->onEnterRoom(0);
        }
        return;
    }
    {
        std::lock_guard<std::mutex> lock(setupMutex_);
        userId_ = room.userId;
    }
    // Held from the push until LoginRoom returns, so TakeEnterCompletions cannot empty the list in
    // between. A unique_lock is used because the refusal path must release it early.
    std::unique_lock<std::mutex> lock(enterMutex_);
    enterCompletions_.push_back(completion);
    if (roomState_.load() == 1) {
        // A login is under way: its one result answers this completion too.
        return;
    }
    // Set before the vendor call, so a second caller that gets the lock afterwards joins this
    // login instead of starting another.
    roomState_.store(1);
    // The login's result comes on the SDK's event thread, never this one, so the lock is safe to hold here.
    if (ZEGO::LIVEROOM::LoginRoom(room.roomId.c_str(), kRoomRole, "")) {
        return;
    }
    ONAIR_LOGE(TXT_LOGIN_ROOM_REFUSED, room.roomId.c_str());
    // Back to 0, so the next EnterRoom tries a fresh login instead of waiting for a result that
    // will not come.
    roomState_.store(0);
    // The lock has been held since the push, so the last entry is still this call's own
    // completion.
    enterCompletions_.pop_back();
    // Released before answering: a callback that calls EnterRoom would otherwise block on the
    // mutex this thread holds.
    lock.unlock();
    AnswerEnterRoom(room.roomId, -1, completion);
}

// The outcome goes to the sink alone. If the vendor refuses the logout, the room state stays as it
// was and the call can be repeated.
void CVKLiveAPI_Zego::LeaveRoom() {
    if (!bInit.load() || !bEnterRoom.load()) {
        ONAIR_LOGE(TXT_LEAVE_NOT_IN_ROOM, bInit.load() ? 1 : 0, bEnterRoom.load() ? 1 : 0);
        if (auto* sink = Sink()) {
            sink->onExitRoom(-1);
        }
        return;
    }
    if (!ZEGO::LIVEROOM::LogoutRoom()) {
        ONAIR_LOGE(TXT_LOGOUT_ROOM_REFUSED);
        if (auto* sink = Sink()) {
            sink->onExitRoom(-1);
        }
        return;
    }
    cameraBlank_.store(false);
    // Both flags are reset before the sink is told, so an EnterRoom made from onExitRoom starts a
    // new login and is not answered as a re-entry.
    bEnterRoom.store(false);
    roomState_.store(0);
    if (auto* sink = Sink()) {
        sink->onExitRoom(0);
    }
    {
        std::lock_guard<std::mutex> lock(sideIdsMutex_);
        sideIds_.clear();
    }
    // Sending is stopped before the queue is emptied, so messages queued for this room are not
    // left over for the next.
    StopSeiSender();
    std::lock_guard<std::mutex> lock(seiMutex_);
    seiQueue_.clear();
}

// Both arguments arrive by value, so they are moved on without a further copy.
void CVKLiveAPI_Zego::enterRoom(VKLiveMerge::MergeRoomRecord room, MergeCompletion completion) {
    EnterRoom(std::move(room), std::move(completion));
}

void CVKLiveAPI_Zego::leaveRoom() { LeaveRoom(); }

// ---- operations with nothing behind them ----

int CVKLiveAPI_Zego::pausePlay(const char* streamId, int type) {
    // A null stream id is logged as an empty text, since %s must not be given a null pointer. The
    // returned 0 does not mean that playback was paused.
    ONAIR_LOGW(TXT_PAUSE_PLAY, streamId != nullptr ? streamId : "", type);
    return 0;
}

int CVKLiveAPI_Zego::resumePlay(const char* streamId, int type) {
    ONAIR_LOGW(TXT_RESUME_PLAY, streamId != nullptr ? streamId : "", type);
    return 0;
}

int CVKLiveAPI_Zego::switchResolution() {
    ONAIR_LOGW(TXT_SWITCH_RESOLUTION);
    return 0;
}

// The data is neither sent nor logged; the caller gets 0 all the same.
int CVKLiveAPI_Zego::sendCustomData(const char*) {
    ONAIR_LOGW(TXT_SEND_CUSTOM);
    return 0;
}

void CVKLiveAPI_Zego::setBeautyStyle(int32_t, int32_t, int32_t, int32_t) { ONAIR_LOGW(TXT_BEAUTY); }

void CVKLiveAPI_Zego::setGreenScreenFile(int32_t, int32_t) { ONAIR_LOGW(TXT_GREEN_SCREEN); }

void CVKLiveAPI_Zego::ChangeRole(int role) { ONAIR_LOGW(TXT_CHANGE_ROLE, role); }

void CVKLiveAPI_Zego::startRecord() { ONAIR_LOGW(TXT_START_RECORD); }

void CVKLiveAPI_Zego::stopRecord() { ONAIR_LOGW(TXT_STOP_RECORD); }

// ---- frame callbacks ----

void CVKLiveAPI_Zego::SetPreVideoCallback(VKLiveMerge::MergeFrameCallback callback, void* user) {
    // Callback and user pointer change together under one lock, so a reader cannot pair a new
    // callback with the old user pointer.
    std::lock_guard<std::mutex> lock(frameMutex_);
    prePair_ = {callback, user};
}

void CVKLiveAPI_Zego::SetLocalVideoCallback(VKLiveMerge::MergeFrameCallback callback, void* user) {
    std::lock_guard<std::mutex> lock(frameMutex_);
    localPair_ = {callback, user};
}

void CVKLiveAPI_Zego::SetRemoteVideoCallback(VKLiveMerge::MergeFrameCallback callback, void* user) {
    std::lock_guard<std::mutex> lock(frameMutex_);
    remotePair_ = {callback, user};
}

// Returns a copy, so the caller can run the callback without holding frameMutex_. A copy taken
// just before a change still carries the old pair, so the old user pointer must outlast such a
// call.
CVKLiveAPI_Zego::FramePair CVKLiveAPI_Zego::LocalPair() const {
    std::lock_guard<std::mutex> lock(frameMutex_);
    return localPair_;
}

CVKLiveAPI_Zego::FramePair CVKLiveAPI_Zego::RemotePair() const {
    std::lock_guard<std::mutex> lock(frameMutex_);
    return remotePair_;
}

// Returned by value, because a reference would be read after the lock is gone.
std::string CVKLiveAPI_Zego::MediaFileName() const {
    std::lock_guard<std::mutex> lock(mediaMutex_);
    return mediaFileName_;
}

float CVKLiveAPI_Zego::SystemCpuPercent() {
    // Without a status object the figure is 0. The finite test below is needed besides the clamp:
    // NaN, as from 0 / 0, compares false with both bounds and would pass through clamp unchanged,
    // and infinity would show as 100.
    const float percent = systemStatus_ != nullptr ? systemStatus_->getSystemCpuPercent() : 0.0f;
    // Two samples without ticks between them give no figure.
    return std::isfinite(percent) ? std::clamp(percent, 0.0f, 100.0f) : 0.0f;
}

}  // namespace VKLiveMergeInter
