// The group-chat adapter over the voice-meeting SDK: set-up and shut-down, the calls, and the SDK's reports handed to
// the UI thread.
#include "Service/Ytx/YuntxImpl.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <type_traits>
#include <utility>

#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Org/Company.h"
#include "Service/Thread/ITrd.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "Service/Ytx/USERMSGSTRUCT.h"
#include "Util/Log.h"
#include "base/StrUtil.h"
#include "win/Clock.h"
#include "ytx/YtxApi.h"

namespace {

constexpr char kTag[] = "Ytx";
constexpr char kLogUnloadStart[] = "unload start";
constexpr char kLogUnloadOver[] = "unload over";
// This text and kLogLogout are also handed to Arm as the operation's name, so they appear in the
// no-reply line as well: "YLogin: no report within 15000 ms".
constexpr char kLogLogin[] = "YLogin";
constexpr char kLogNoCompany[] = "YLogin: no current company, logging in as the user id alone";
constexpr char kLogOnLogIn[] = "ytx.OnLogIn : %d";
constexpr char kLogLogout[] = "YLogout";
constexpr char kLogLogoutGiveUp[] = "YLogout: still connecting after %d ms, giving up";
constexpr char kLogOnLogOut[] = "ytx.OnLogOut : %d";
constexpr char kLogJoinMeeting[] = "---join voiceMeeting---%s\n";
constexpr char kLogOnJoinMeeting[] = "onJoinMeeting reason=%d meetingId=%s";
constexpr char kLogExitMeeting[] = "ExitVoiceMeeting meetingId = %s";
constexpr char kLogOnExitMeeting[] = "onExitMeeting success : %s";
constexpr char kLogMemberEntered[] = "%s enter voicemeeting";
constexpr char kLogMemberLeft[] = "%s quit voicemeeting";
constexpr char kLogExitCallbackNull[] = "ExitMeeting Callback is null";
constexpr char kLogMember[] = "onQueryMeetingMembers %d id:%s\n";
constexpr char kLogExitRoom[] = "---exit live chatRoom---";
constexpr char kLogNoReply[] = "%s: no report within %d ms";
constexpr char kOutJoinRoom[] = "---join live chatRoom---\n";
constexpr char kOutJoinRoomReport[] = "---join live chatRoom callback---\n";
constexpr char kOutExitRoomReport[] = "---exit live chatRoom callback---\n";
constexpr char kOutSendOk[] = "send ChatRoom msg success\n";
constexpr char kOutSendFail[] = "send ChatRoom msg fail\n";

constexpr char kKeyAppKey[] = "ytxsdk.appKey";
constexpr char kKeyAppToken[] = "ytxsdk.appToken";
constexpr char kKeyReplyLimit[] = "ytx.replyTimeoutMs";
constexpr char kKeyLogoutLimit[] = "ytx.logoutWaitMs";
constexpr char kConfigFile[] = "ytx_config.xml";
constexpr char kTraceStamp[] = "%04d%02d%02d_%02d%02d%02d.%03d";

// The SDK's reason for success, which CodeOf turns into 0. The next two codes are made by the
// adapter itself: -1 by the timer set in Arm, 1 by LogoutFrom when it stops waiting.
constexpr int kReasonOk = 200;
constexpr int kNoReply = -1;
constexpr int kLogoutGaveUp = 1;
constexpr int kDefaultReplyLimitMs = 15000;
constexpr int kDefaultLogoutLimitMs = 10000;
constexpr int kLogoutRetryMs = 500;
constexpr size_t kMemberNameBytes = 6;
constexpr unsigned kMaxSpeakerVolume = 255;

// The SDK's arguments, as the SDK's own constants.
constexpr int kTraceLevel = 23;
constexpr int kTraceToConsole = 0;
constexpr int kTraceMaxMegabytes = 10;
constexpr int kTraceToFile = 1;
constexpr int kLoginAuthType = 1;
constexpr int kVoiceMeeting = 1;
constexpr int kChatRoomFlag = 2;
constexpr int kTextMessage = 1;
constexpr int kServerEnv = 1;

// Constructing a std::string from a null pointer is undefined, so text that comes from the SDK
// goes through here and null becomes empty.
std::string Str(const char* s) { return s != nullptr ? s : ""; }

// 200 means success; any other reason is the code itself.
int CodeOf(int reason) { return reason == kReasonOk ? 0 : reason; }

// The trace file's name: the local time to the millisecond.
std::string TraceStamp() {
    // localtime_r breaks down whole seconds only, so the milliseconds are taken from the
    // remainder: 1234567 ms gives second 1234 and the ending ".567". tm_year counts from 1900 and
    // tm_mon from 0, hence the two additions.
    const int64_t wallMs = win::WallMs();
    const time_t seconds = static_cast<time_t>(wallMs / 1000);
    tm local{};
    localtime_r(&seconds, &local);
    return base::StrFormat(kTraceStamp, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, local.tm_sec, static_cast<int>(wallMs % 1000));
}

// Flushed at once, so the text shows up even when stdout is buffered.
void Print(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// What the reports reach: the loaded adapter, the thread service it posts through and its liveness, published at
// the end of Load and withdrawn at UnLoad.
struct Published {
    YtxImpl* self = nullptr;
    ITrd* trd = nullptr;
    // Copied into each posted task, which checks it on the UI thread before it touches self; the
    // raw pointer alone could not tell that the adapter has been unloaded.
    base::WeakToken::Ref alive;
};
// Guards g_published, which the UI thread writes in Load and UnLoad while the SDK's reports read
// it. It is not recursive: code that holds it must not call PostReport.
std::mutex g_publishedMutex;
Published g_published;

}  // namespace

YtxImpl::~YtxImpl() = default;

// ---------------------------------------------------------------------------------------------------------------
// Module hooks

void YtxImpl::Load() {
    // The order matters: the other modules are fetched first, then the three callback tables are
    // registered, then the SDK is started, and the adapter is published last. A report that
    // arrives before the publishing finds no adapter and is dropped.
    VK_DCHECK_CALLED_ON_VALID_THREAD(uiThread_);
    session_ = Get<IUserSession>();
    trd_ = Get<ITrd>();
    config_ = Get<IConfig>();
    app_ = Get<IApp>();
    timer_ = Get<ITimer>();
    if (app_ != nullptr) app_->QuitEvent += QuitHandler{this};

    ECGeneralCallbacks general{};
    general.onConnectState = &YtxImpl::onLogIn;
    general.onLogOut = &YtxImpl::onLogOut;
    ::SetGeneralCallBackFuction(&general);
    ECChatRoomCallbacks chatRoom{};
    chatRoom.onSendChatRoomMessage = &YtxImpl::onSendChatRoomMessage;
    chatRoom.onEnterChatRoom = &YtxImpl::onEnterChatRoom;
    chatRoom.onExitChatRoom = &YtxImpl::onExitChatRoom;
    chatRoom.onReceiveChatRoomMessage = &YtxImpl::onReceiveChatRoomMessage;
    ::SetChatRoomCallBackFuction(&chatRoom);
    ECMeetingCallbacks meeting{};
    meeting.onReceiveVoiceMeetingMessage = &YtxImpl::onReceiveVoiceMeetingMessage;
    meeting.onJoinMeeting = &YtxImpl::onJoinMeeting;
    meeting.onQueryMeetingMembers = &YtxImpl::onQueryMeetingMembers;
    meeting.onExitMeeting = &YtxImpl::onExitMeeting;
    ::SetMeetingCallBackFuction(&meeting);

    const std::string logDir = app_ != nullptr ? app_->GetYtxLogDir() : std::string();
    // Plain concatenation, with no separator added: the log directory has to end with one. The
    // same holds for the config directory below. Without the app module both paths are bare file
    // names.
    const std::string tracePath = logDir + TraceStamp();
    ::SetTraceFlagEX(kTraceLevel, tracePath.c_str(), kTraceToConsole, kTraceMaxMegabytes, kTraceToFile);
    ::ECSDK_Initialize();
    ::SetInternalDNS(0, "", 0, 1);
    const std::string configPath = (app_ != nullptr ? app_->GetConfigDir() : std::string()) + kConfigFile;
    ::SetServerEnvType(kServerEnv, configPath.c_str());

    exitMeeting_ = {};
    // Reset before publishing. onLogIn writes this field as soon as it finds a published adapter,
    // so a reset made afterwards could wipe out a state already reported.
    connState_ = kNotConnected;
    std::lock_guard<std::mutex> lock(g_publishedMutex);
    g_published = {this, trd_, alive_.Token()};
}

// Takes Load apart in an order that must be kept: stop the SDK, withdraw the adapter, invalidate
// the token, kill the timers, and only then let go of the modules, since killing timers still
// needs timer_. The SDK is stopped before the mutex is taken, because a report still running may
// be waiting for that mutex in PostReport.
void YtxImpl::UnLoad() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(uiThread_);
    VKLOG_INFO(kTag, "%s", kLogUnloadStart);
    // The SDK's thread is halted when this returns: no report runs any more.
    ::ECSDK_UnInitialize();
    {
        std::lock_guard<std::mutex> lock(g_publishedMutex);
        g_published = {};
    }
    // Tasks still queued, time limits and logout retries end here, calling nobody; pending completions are dropped.
    alive_.Invalidate();
    // Empties the slot without calling its completion. Assigning a fresh slot also clears the
    // timer id, so nothing refers to the killed timer afterwards.
    auto drop = [this](auto& slot) {
        if (timer_ != nullptr) timer_->KillTimer(slot.limitTimer);
        slot = {};
    };
    drop(login_);
    drop(logout_);
    drop(joinMeeting_);
    drop(exitMeeting_);
    drop(enterRoom_);
    drop(exitRoom_);
    drop(members_);
    for (uint64_t id : logoutRetries_) {
        if (timer_ != nullptr) timer_->KillTimer(id);
    }
    logoutRetries_.clear();
    // Has to be built from the same pointer as the handler added in Load, so that the two match.
    if (app_ != nullptr) app_->QuitEvent -= QuitHandler{this};
    session_ = nullptr;
    trd_ = nullptr;
    app_ = nullptr;
    timer_ = nullptr;
    config_ = nullptr;
    VKLOG_INFO(kTag, "%s", kLogUnloadOver);
}

void YtxImpl::ClearEvents() {
    OnChatRoomMessage.clear();
    OnMeetingMemberChanged.clear();
}

// ---------------------------------------------------------------------------------------------------------------
// Helpers

void YtxImpl::PostReport(std::function<void(YtxImpl&)> task) {
    std::lock_guard<std::mutex> lock(g_publishedMutex);
    if (g_published.self == nullptr || g_published.trd == nullptr) return;
    YtxImpl* self = g_published.self;
    base::WeakToken::Ref alive = g_published.alive;
    // Posted while the lock is held, so UnLoad cannot withdraw the thread service between the
    // check and the call. Validity is tested again when the task runs, because UnLoad may have run
    // while it was queued; both happen on the UI thread and cannot overlap.
    g_published.trd->Post(
        ITrd::kUiThread,
        [self, alive, task = std::move(task)](void*) {
            if (alive.IsValid()) task(*self);
        },
        nullptr);
}

// A missing setting, a missing store and a value of zero or less all give the default:
// ytx.replyTimeoutMs set to 0 still means 15000 ms.
int YtxImpl::LimitMs(const char* key, int defaultMs) const {
    ConfigStore* global = config_ != nullptr ? config_->GlobalStore() : nullptr;
    const int limit = global != nullptr ? global->GetInt(key, defaultMs) : defaultMs;
    return limit > 0 ? limit : defaultMs;
}

// Stores the completion of an operation about to start and sets its time limit. The timer keeps a
// reference to the slot and the bare `operation` pointer, so the slot must be a member of the
// adapter and the name a string constant. Without a timer service the completion is stored with no
// limit, and only a report can end it.
template <class Fn>
void YtxImpl::Arm(Slot<Fn>& slot, Fn done, const char* operation) {
    if (timer_ == nullptr) {
        slot.done = std::move(done);
        return;
    }
    // The earlier call's limit goes first; left running, it would fire early and answer the new
    // completion with -1.
    timer_->KillTimer(std::exchange(slot.limitTimer, 0));
    slot.done = std::move(done);
    const int limitMs = LimitMs(kKeyReplyLimit, kDefaultReplyLimitMs);
    base::WeakToken::Ref alive = alive_.Token();
    slot.limitTimer = timer_->SetOnceTimer(limitMs, [this, alive, &slot, operation, limitMs](uint64_t) {
        if (!alive.IsValid()) return;
        // This timer has already fired; clearing its id keeps Take from killing it again.
        slot.limitTimer = 0;
        Fn pending = Take(slot);
        if (!pending) return;
        VKLOG_ERROR(kTag, kLogNoReply, operation, limitMs);
        // The two kinds of completion differ in their arguments, so the branch is chosen at
        // compile time. A members query that gets no reply receives an empty list.
        if constexpr (std::is_same_v<Fn, MembersCallback>) {
            pending(kNoReply, std::string(), std::vector<PersonInfo*>());
        } else {
            pending(kNoReply, std::string());
        }
    });
}

// Stops the time limit and moves the completion out, leaving the slot empty. This is what makes a
// completion run only once: whichever of report and time limit comes second finds nothing to call.
template <class Fn>
Fn YtxImpl::Take(Slot<Fn>& slot) {
    if (timer_ != nullptr) timer_->KillTimer(std::exchange(slot.limitTimer, 0));
    return std::exchange(slot.done, nullptr);
}

void YtxImpl::Finish(Slot<ResultCallback>& slot, int code) {
    // Emptied before it runs: a completion that starts the same operation again keeps its new completion.
    if (ResultCallback done = Take(slot)) done(code, std::string());
}

std::string YtxImpl::UserId() { return session_ != nullptr ? session_->GetUserInfo().userId : std::string(); }

// Turns a service account back into a user id, undoing the prefix that YLogin puts in front. With
// enterprise "100" and user "7" the login name is "1007", which gives the user's own id, while
// "10042" gives "42". An account that matches nothing is returned unchanged.
std::string YtxImpl::Own(const std::string& account) {
    if (account.empty()) return account;
    if (!loginName_.empty() && account == loginName_) return UserId();
    const std::string& enterprise = loginEnterprise_;
    if (!enterprise.empty() && account.size() > enterprise.size() &&
        account.compare(0, enterprise.size(), enterprise) == 0) {
        return account.substr(enterprise.size());
    }
    // A member of another enterprise: one of the room's known members whose id ends the account.
    IChatRoom* chat = Get<IChatRoom>();
    const ChatRoomDetail* room = chat != nullptr ? chat->GetCurRoom() : nullptr;
    if (room == nullptr) return account;
    std::string best;
    auto consider = [&](const std::string& id) {
        // Keeps the longest id that ends the account, since a short id can match by chance: for
        // "20045", the known ids "5" and "45" both fit and "45" wins. An id as long as the whole
        // account is passed over; the account is then returned as it stands unless a shorter id
        // fits.
        if (id.empty() || id.size() >= account.size() || id.size() <= best.size()) return;
        if (account.compare(account.size() - id.size(), id.size(), id) == 0) best = id;
    };
    for (const PreparePlayUser& anchor : room->anchors) consider(anchor.userId);
    for (const PreparePlayUser& assistant : room->assistants) consider(assistant.userId);
    for (const PreparePlayUser& viewer : room->preparedViewers) consider(viewer.userId);
    return best.empty() ? account : best;
}

// ---------------------------------------------------------------------------------------------------------------
// Login and logout

void YtxImpl::YLogin(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(uiThread_);
    VKLOG_INFO(kTag, "%s", kLogLogin);
    Arm(login_, std::move(done), kLogLogin);
    ConfigStore* global = config_ != nullptr ? config_->GlobalStore() : nullptr;
    const std::string appKey = global != nullptr ? global->Find(kKeyAppKey, "") : std::string();
    const std::string appToken = global != nullptr ? global->Find(kKeyAppToken, "") : std::string();
    Company* company = session_ != nullptr ? session_->GetCurCompany() : nullptr;
    if (company == nullptr) VKLOG_WARN(kTag, "%s", kLogNoCompany);
    // Both parts of the login name are kept, because Own needs them later to recognise accounts of
    // this login. They stay as they were at login even if the current company changes afterwards.
    loginEnterprise_ = company != nullptr ? company->enterpriseId : std::string();
    loginName_ = loginEnterprise_ + UserId();
    // The structure holds bare pointers into loginName_, appKey and appToken, so these strings
    // must stay alive and unchanged until the Login call returns.
    ECLoginInfo info{};
    info.authType = kLoginAuthType;
    info.userName = loginName_.c_str();
    info.password = "";
    info.appKey = appKey.c_str();
    info.appToken = appToken.c_str();
    info.reserved1 = "";
    info.reserved2 = "";
    ::Login(&info);
}

void YtxImpl::onLogIn(_ECConnectState state) {
    VKLOG_INFO(kTag, kLogOnLogIn, state.reason);
    const int code = state.code;
    const int reason = state.reason;
    {
        // The state is written here rather than in the posted task, so YLogout sees it without
        // waiting for the UI queue. The lock keeps the adapter published during the write, and the
        // inner block releases it before PostReport locks the same mutex.
        std::lock_guard<std::mutex> lock(g_publishedMutex);
        if (g_published.self != nullptr) g_published.self->connState_ = code;
    }
    PostReport([code, reason](YtxImpl& self) {
        if (code == kConnecting) return;  // the next report completes the login
        // Connection reports that come when no login is pending find an empty slot and change
        // nothing here.
        self.Finish(self.login_, CodeOf(reason));
    });
}

void YtxImpl::YLogout(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(uiThread_);
    LogoutFrom(std::move(done), win::NowMs());
}

// One attempt of a logout. While connecting it schedules itself again, passing the first call's
// start time along, so the wait is measured over all attempts. With the defaults of 500 ms and
// 10000 ms that is about twenty retries before the answer 1. The reply time limit starts only once
// a connected state is found and Arm is called.
void YtxImpl::LogoutFrom(ResultCallback done, uint64_t startMs) {
    VKLOG_INFO(kTag, "%s", kLogLogout);
    const int32_t state = connState_;
    if (state == kConnected) {
        Arm(logout_, std::move(done), kLogLogout);
        ::Logout();
        return;
    }
    if (state == kConnecting) {
        const int limitMs = LimitMs(kKeyLogoutLimit, kDefaultLogoutLimitMs);
        // Without a timer service no retry can be scheduled, so the logout gives up at once
        // whatever time has passed.
        if (win::NowMs() - startMs >= static_cast<uint64_t>(limitMs) || timer_ == nullptr) {
            VKLOG_ERROR(kTag, kLogLogoutGiveUp, limitMs);
            if (done) done(kLogoutGaveUp, std::string());
            return;
        }
        base::WeakToken::Ref alive = alive_.Token();
        const uint64_t retry = timer_->SetOnceTimer(kLogoutRetryMs, [this, alive, done, startMs](uint64_t id) {
            if (!alive.IsValid()) return;
            // A retry that has fired leaves the set, so UnLoad kills only those still waiting.
            // Several logouts may wait at once, each with its own timer.
            logoutRetries_.erase(id);
            LogoutFrom(done, startMs);
        });
        logoutRetries_.insert(retry);
        return;
    }
    if (done) done(0, std::string());
}

void YtxImpl::onLogOut(int reason) {
    VKLOG_INFO(kTag, kLogOnLogOut, reason);
    PostReport([reason](YtxImpl& self) { self.Finish(self.logout_, CodeOf(reason)); });
}

// ---------------------------------------------------------------------------------------------------------------
// Voice meetings

void YtxImpl::JoinVoiceMeeting(std::string meetingId, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(uiThread_);
    Arm(joinMeeting_, std::move(done), "JoinVoiceMeeting");
    ::JoinMeeting(kVoiceMeeting, meetingId.c_str(), "");
    VKLOG_INFO(kTag, kLogJoinMeeting, meetingId.c_str());
}

void YtxImpl::onJoinMeeting(int reason, const char* meetingId) {
    VKLOG_INFO(kTag, kLogOnJoinMeeting, reason, Str(meetingId).c_str());
    PostReport([reason](YtxImpl& self) { self.Finish(self.joinMeeting_, CodeOf(reason)); });
}

void YtxImpl::ExitVoiceMeeting(std::string meetingId, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(uiThread_);
    VKLOG_INFO(kTag, kLogExitMeeting, meetingId.c_str());
    Arm(exitMeeting_, std::move(done), "ExitVoiceMeeting");
    ::ExitMeeting(meetingId.c_str());
}

// The SDK gives no reason here, so the exit counts as successful. The user's own "member left"
// message may already have completed it, in which case the slot is empty and nothing happens.
void YtxImpl::onExitMeeting(const char* meetingId) {
    VKLOG_INFO(kTag, kLogOnExitMeeting, Str(meetingId).c_str());
    PostReport([](YtxImpl& self) { self.Finish(self.exitMeeting_, 0); });
}

// Passes on only members joining and leaving; other message types end here. The strings are copied
// before posting, and Own runs inside the task because it reads adapter and chat-room data
// belonging to the UI thread.
void YtxImpl::onReceiveVoiceMeetingMessage(const _ECVoiceMeetingMsg* message) {
    if (message == nullptr) return;
    const int type = message->type;
    if (type != kEcMeetingMemberJoined && type != kEcMeetingMemberLeft) return;
    std::string account = Str(message->member);
    std::string meetingId = Str(message->meetingId);
    if (type == kEcMeetingMemberJoined) {
        VKLOG_INFO(kTag, kLogMemberEntered, Str(message->note).c_str());
    } else {
        VKLOG_INFO(kTag, kLogMemberLeft, Str(message->note).c_str());
    }
    PostReport([type, account = std::move(account), meetingId = std::move(meetingId)](YtxImpl& self) {
        const std::string member = self.Own(account);
        if (type == kEcMeetingMemberJoined) {
            self.OnMeetingMemberChanged(true, member, meetingId);
            return;
        }
        if (!self.exitMeeting_.done) {
            VKLOG_INFO(kTag, "%s", kLogExitCallbackNull);
        } else if (member == self.UserId()) {
            self.Finish(self.exitMeeting_, 0);
        }
        self.OnMeetingMemberChanged(false, member, meetingId);
    });
}

void YtxImpl::QueryMeetingMembers(std::string meetingId, MembersCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(uiThread_);
    Arm(members_, std::move(done), "QueryMeetingMembers");
    // The SDK fills in this key, but it is not kept: the operation's slot alone tells which
    // completion is waiting.
    unsigned int matchKey = 0;
    ::QueryMeetingMembers(&matchKey, kVoiceMeeting, meetingId.c_str());
}

void YtxImpl::onQueryMeetingMembers(unsigned int, int reason, const char*, int count,
                                    const _ECMeetingMemberInfo* members) {
    std::vector<std::string> accounts;
    // A successful report with a null list or a count of zero gives an empty list and code 0, not
    // an error.
    if (reason == kReasonOk && members != nullptr) {
        for (int i = 0; i < count; ++i) accounts.push_back(Str(members[i].member));
    }
    PostReport([reason, accounts = std::move(accounts)](YtxImpl& self) {
        MembersCallback done = self.Take(self.members_);
        if (!done) return;
        std::vector<PersonInfo*> list;
        if (reason != kReasonOk) {
            done(reason, std::string(), list);
            return;
        }
        for (size_t i = 0; i < accounts.size(); ++i) {
            // Created inside the task, so no record is allocated when nobody is waiting. The
            // report gives accounts only, so the display name is cut from the start of the id.
            auto* person = new PersonInfo;
            person->id = self.Own(accounts[i]);
            person->userName = base::Utf8Prefix(person->id, kMemberNameBytes);
            VKLOG_INFO(kTag, kLogMember, static_cast<int>(i), person->id.c_str());
            list.push_back(person);
        }
        done(0, std::string(), list);
        // Gives up the adapter's own reference; a record the completion has kept with an added
        // reference lives on.
        for (PersonInfo* person : list) person->Release();
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Chat rooms

void YtxImpl::EnterLiveChatRoom(std::string, std::string roomId, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(uiThread_);
    Arm(enterRoom_, std::move(done), "EnterLiveChatRoom");
    unsigned int matchKey = 0;
    ::ytx_EnterChatroom(&matchKey, roomId.c_str(), "", "", "", kChatRoomFlag);
    Print(kOutJoinRoom);
}

void YtxImpl::onEnterChatRoom(unsigned int, int reason, const char*) {
    PostReport([reason](YtxImpl& self) {
        // Take is used instead of Finish so that the console line appears only when a completion
        // was really waiting, and after it has run. onExitChatRoom does the same.
        ResultCallback done = self.Take(self.enterRoom_);
        if (!done) return;
        done(CodeOf(reason), std::string());
        Print(kOutJoinRoomReport);
    });
}

void YtxImpl::ExitLiveChatRoom(std::string roomId, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(uiThread_);
    Arm(exitRoom_, std::move(done), "ExitLiveChatRoom");
    unsigned int matchKey = 0;
    ::ytx_ExitChatroom(&matchKey, roomId.c_str(), "", kChatRoomFlag);
    VKLOG_INFO(kTag, "%s", kLogExitRoom);
}

void YtxImpl::onExitChatRoom(unsigned int, int reason, const char*) {
    PostReport([reason](YtxImpl& self) {
        ResultCallback done = self.Take(self.exitRoom_);
        if (!done) return;
        done(CodeOf(reason), std::string());
        Print(kOutExitRoomReport);
    });
}

void YtxImpl::onReceiveChatRoomMessage(const _ECChatroomMsg* message) {
    // Messages without content are dropped here, before anything is copied or posted.
    if (message == nullptr || Str(message->content).empty()) return;
    USERMSGSTRUCT copy;
    copy.sender = Str(message->sender);
    copy.extra = Str(message->senderExtra);
    copy.content = Str(message->content);
    copy.roomId = Str(message->roomId);
    copy.userData = Str(message->userData);
    // The stack copy only carries the text across threads. The record the handlers see is made on
    // the UI thread, where its sender is turned into a user id, and is released after the last
    // handler returns.
    PostReport([copy = std::move(copy)](YtxImpl& self) {
        auto* msg = new USERMSGSTRUCT(copy);
        msg->sender = self.Own(msg->sender);
        self.OnChatRoomMessage(msg);
        msg->Release();
    });
}

// The outcome of a send goes to the console only; the echo in SendChatRoomMessage has no part in
// it and is not taken back on failure.
void YtxImpl::onSendChatRoomMessage(unsigned int, int reason, const char*) {
    Print(reason == kReasonOk ? kOutSendOk : kOutSendFail);
}

void YtxImpl::SendChatRoomMessage(std::string roomId, std::string content, std::string userData) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(uiThread_);
    unsigned int matchKey = 0;
    ::ytx_SendChatRoomMessage(&matchKey, kTextMessage, content.c_str(), roomId.c_str(), userData.c_str(), 0, "");
    // The sender sees his message at once, whatever becomes of the send.
    auto* msg = new USERMSGSTRUCT;
    // Already a user id, so it does not go through Own as a received sender does. The strings are
    // moved into the record only after the SDK call above, which still reads them.
    msg->sender = UserId();
    msg->content = std::move(content);
    msg->roomId = std::move(roomId);
    msg->userData = std::move(userData);
    OnChatRoomMessage(msg);
    msg->Release();
}

// ---------------------------------------------------------------------------------------------------------------
// Speaker and microphone

void YtxImpl::SetSpeakerVolume(unsigned volume) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(uiThread_);
    ::SetSpeakerVolume(volume);
}

unsigned YtxImpl::GetSpeakerVolume() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(uiThread_);
    // Starts at 0, so that is the answer if the SDK writes nothing. Larger readings are cut to the
    // limit: 300 becomes 255.
    unsigned int volume = 0;
    ::GetSpeakerVolume(&volume);
    return std::min(volume, kMaxSpeakerVolume);
}

bool YtxImpl::SetMute(bool mute) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(uiThread_);
    // The SDK answers 0 when it accepts the call, so the comparison turns its code into true for
    // success.
    return ::SetMute(mute ? 1 : 0) == 0;
}

bool YtxImpl::GetMuteStatus() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(uiThread_);
    return ::GetMuteStatus() != 0;
}
