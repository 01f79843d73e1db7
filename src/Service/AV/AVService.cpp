// The audio/video service core: module hooks, Start and Stop, the state getters, room entry and exit, the device-
// manager switch queue, the retry of blocked operations, disconnect and hot-plug notices and device-test frames.
#include "Service/AV/AVService.h"

#include "Module/InvokeResult.h"
#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Thread/ITrd.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Util/Log.h"
#include "base/WhenAllTask.h"
#include "vk_sdk/AdapterEnv.h"
#include "win/Clock.h"

namespace {

// The program's side of the SDK adapter: its work goes to the thread service's media thread (looked up at each
// post, as the modules come and go), its lines to the client log.
NS_VelkanliveSdk::AdapterEnv ClientAdapterEnv() {
    NS_VelkanliveSdk::AdapterEnv env;
    env.postToAvThread = [](std::function<void()> task) {
        // With no thread service, or when the thread refuses the task, the result is false and the
        // task does not run here, so the SDK side learns that it was not queued.
        ITrd* trd = Get<ITrd>();
        return trd != nullptr && trd->Post(
                                     ITrd::kAvThread, [task = std::move(task)](void*) { task(); }, nullptr);
    };
    // Passes the SDK's own file, line and function through, so that its log lines point at the
    // SDK's source and not at this callback.
    env.log = [](int level, const char* file, int line, const char* function, const char* tag,
                 const std::string& text) { WriteLogText(level, file, line, function, function, tag, text); };
    return env;
}

constexpr char kTag[] = "AVService";
// The answer given when an operation finds no device manager in force.
constexpr int kNotImpl = 9102;
constexpr char kTextNotImpl[] = "not impl";
constexpr char kLogUnloadStart[] = "unload start";
constexpr char kLogUnloadOver[] = "unload over";
constexpr char kLogFirstLogin[] = "first login";
constexpr char kLogStartDispatch[] = "Start|cbProxy|Dispatch.code = %d, msg = %s";
constexpr char kLogStopSwitch[] = "_Stop|ChangeDeviceMgr. code = %d, message = %s";
constexpr char kLogStopDispatch[] = "Stop|cbProxy|Dispatch. code = %d, msg = %s";
constexpr char kLogRoomState[] = "m_rmState = %s, m_roomid = %s";
constexpr char kLogEnterRoom[] = "roomid = %s, filename = %s m_rmState = %s";
constexpr char kLogEnterDispatch[] = "EnterRoom|cbProxy|Dispatch. rmLastState = %s, code = %d, msg = %s";
constexpr char kLogEnterLive[] = "m_pVelkanLiveContext->EnterLiveRoom";
constexpr char kLogEnterAnswer[] = "enterroom cbProxy code = %d msg='%s'";
constexpr char kLogEnterRoomMgr[] = "enterroom ChangeDeviceMgr  m_roomDeviceMgr code2 = %d msg2='%s'";
constexpr char kLogExitState[] = "m_rmState = %s";
constexpr char kLogExitJoin[] = "_ExitRoom|WhenAllTask|Dispatch. code = %d, msg = %s";
constexpr char kLogExitDispatch[] = "_ExitRoom|cbProxy|Dispatch. rmLastState = %s, code = %d, msg = %s";
constexpr char kLogExitSwitch[] = "_ExitRoom|ChangeDeviceMgr. code = %d, msg = %s";
constexpr char kLogSwitchProxy[] = "ChangeDeviceMgr|cbProxy. %s->%s, code = %d, msg = %s";
constexpr char kLogGuard[] = "_ChangeDeviceMgrGuard. m_pCurDeviceMgr:%s->pDeviceMgr:%s,size:%d";
constexpr char kLogGuardProxy[] = "_ChangeDeviceMgrGuard cbProxy code:%d,msg:%s";
constexpr char kLogDeactive[] = "m_pCurDeviceMgr OnDeactive ";
constexpr char kLogDeactiveAnswer[] = "m_pCurDeviceMgr OnDeactive code==%d,'%s'";
constexpr char kLogDeactiveOk[] = "enterroom m_pCurDeviceMgr OnDeactive pDeviceMgr=%s";
constexpr char kLogFirstActive[] = "enterroom _ChangeDeviceMgr pDeviceMgr OnActive";
constexpr char kLogDisconnect[] = "get disconnect callback m_nDisconnectCallBack = %d";
constexpr char kLogDeviceChange[] = "deviceId='%s' AVDeviceType=%d  new=%d this=%p";
constexpr char kLogRetryLimit[] = "blocked for %d ms, giving up: code = %d, msg = %s";
constexpr char kLogStartRetryLimit[] = "Start failed for %d ms, giving up: code = %d, msg = %s";

constexpr char kTextNotLogin[] = "im sdk not login";
constexpr char kTextCreateFailed[] = "create context instance failed";
constexpr char kTextNoContext[] = "context instance not created";
constexpr char kTextSdkNoContext[] = "sdk context not created";
constexpr char kTextRoomIdEmpty[] = "roomid is empty";
constexpr char kTextRoomEntered[] = "current room is entered";
constexpr char kTextDifferentRoom[] = "different room entered";
constexpr char kTextRoomIsExit[] = "room is exit";
constexpr char kTextRoomExiting[] = "room is exiting";
constexpr char kTextSuccess[] = "success";
constexpr char kKeyRetryLimit[] = "av.blockingRetryLimitMs";
constexpr char kKeyStartRetryLimit[] = "av.startRetryLimitMs";
constexpr char kKeyRoleChangeLimit[] = "av.roleChangeTimeoutMs";
constexpr char kLogChangeRole[] = "changeRole role:%d";
constexpr char kLogChangeRoleEvent[] = "Change Role Join Live";
constexpr char kLogChangeRoleReplaced[] = "changeRole role:%d replaces a change still waiting for its answer";
constexpr char kLogChangeRoleEnd[] = "changeRole answer code:%d,%s";
constexpr char kLogChangeRoleLate[] = "changeRole answer code:%d,%s finds no change waiting";
constexpr char kTextJoinLive[] = "joinlive";
constexpr char kTextRoleReplaced[] = "change role replaced";
constexpr char kTextRoleTimeout[] = "change role timeout";

// The keys of the client's configuration that are the media library's settings.
constexpr const char* kLibrarySettingPrefixes[] = {"vksdk.", "im."};

// The pause before both kinds of retry, for a failed start and for a blocked operation. With the
// default limit of 30000 ms there is room for at most about 600 tries, fewer when a try itself
// takes time.
constexpr int kRetryMs = 50;
constexpr int kDefaultRetryLimitMs = 30000;
constexpr int kDefaultStartRetryLimitMs = 30000;
constexpr int kDefaultRoleChangeLimitMs = 10000;
// The one code that RetryStep takes as a request to try again; any other code, success or failure,
// ends the retries.
constexpr int kBlocking = -9999;
constexpr int kCreateFailed = 9300;
// Has to equal the number of closes that ExitRoomOnce starts with a callback of the join.
constexpr int kExitJoinCount = 5;

// Building a std::string from a null pointer is undefined, so a null text from the SDK becomes an
// empty string here.
std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

// ----- module hooks

void AVService::FirstLoginHandler::operator()() const {
    VKLOG_INFO(kTag, "%s", kLogFirstLogin);
    // The service pointer is copied out so that the posted task does not depend on this handler
    // object, which may be gone when the task runs.
    AVService* self = service;
    self->PostUi([self] { self->RestoreCameraSettings(); });
}

void AVService::StartUpHandler::operator()() const { service->HandSettingsToLibrary(); }

// The old value is ignored: the new one is handed over even if it is equal.
void AVService::SettingChangeHandler::operator()(const std::string& key, const std::string&,
                                                 const std::string& newValue) const {
    service->HandSettingToLibrary(key, newValue);
}

void AVService::HandSettingsToLibrary() {
    ConfigStore* global = config_ ? config_->GlobalStore() : nullptr;
    // Without a configuration nothing is handed over, and the library keeps the settings it has.
    if (global == nullptr) return;
    for (const auto& [key, value] : global->Entries()) HandSettingToLibrary(key, value);
}

void AVService::HandSettingToLibrary(const std::string& key, const std::string& value) {
    NS_VelkanliveSdk::AvSdkByVK* context = context_.load();
    // A setting that changes while there is no context is dropped here, which does no lasting harm
    // because the whole set is handed over again at each Start.
    if (context == nullptr) return;
    for (const char* prefix : kLibrarySettingPrefixes) {
        // rfind with position 0 can match only at the start of the key, so this is a prefix test:
        // a key such as "im.example" passes, while "x.im.example" does not and stays out of the
        // library.
        if (key.rfind(prefix, 0) != 0) continue;
        // An empty value is passed as null, not as an empty string. The return after it ends the
        // loop at the first prefix that fits, so a key is handed over once.
        context->SetSdkSetting(key.c_str(), value.empty() ? nullptr : value.c_str());
        return;
    }
}

void AVService::Load() {
    // Comes before GetAvSdkByVK, so the adapter already has its way of posting and logging when
    // the SDK object is obtained.
    NS_VelkanliveSdk::SetAdapterEnv(ClientAdapterEnv());
    {
        // Other threads read the thread service and the unloaded mark through Trd and AliveToken,
        // so both are changed under the same mutex.
        std::lock_guard<std::mutex> lock(aliveMutex_);
        trd_ = Get<ITrd>();
        unloaded_ = false;
    }
    // A module may be absent, in which case its pointer is null; the subscriptions below test for
    // that.
    session_ = Get<IUserSession>();
    config_ = Get<IConfig>();
    timer_ = Get<ITimer>();
    app_ = Get<IApp>();
    // The handlers are small named types, not lambdas, because UnLoad removes each one by passing
    // an equal handler built from the same service pointer.
    if (session_) session_->LoginEvent += FirstLoginHandler{this};
    OnSettingsChanged += CameraSettingsSaver{this};
    context_.store(NS_VelkanliveSdk::GetAvSdkByVK());
    // The library's settings are the client's: handed over now (for a configuration loaded before this module), at
    // the start-up, before any login initialises the library, and on every change.
    if (app_) app_->StartUpEvent += StartUpHandler{this};
    if (ConfigStore* global = config_ ? config_->GlobalStore() : nullptr)
        global->changeEvent += SettingChangeHandler{this};
    // Needs the context stored above, since HandSettingToLibrary does nothing without one.
    HandSettingsToLibrary();
    NS_VelkanliveSdk::AvSdkByVK* context = context_.load();
    if (context == nullptr) return;
    // The thread service and the token are captured as copies, so the disconnect callback reads no
    // member for them on the SDK's thread.
    ITrd* trd = trd_;
    base::WeakToken::Ref alive = AliveToken();
    context->SetDisConnectCallBack([this, trd, alive](int code, const char* text) {
        // The text is copied before posting, because the SDK's pointer cannot be relied on once
        // this callback has returned.
        std::string copy = Text(text);
        VKLOG_INFO(kTag, kLogDisconnect, 0);
        if (trd == nullptr) return;
        trd->Post(
            ITrd::kUiThread,
            [this, alive, code, copy = std::move(copy)](void*) {
                // Tested on the UI thread right before the service is used, so a notice still
                // queued when the service unloads does nothing.
                if (alive.IsValid()) OnDisconnect(code, copy);
            },
            nullptr);
    });
    context->SetLiveRoomEventCallback(this);
    // Kept in a member because the SDK is given only a plain pointer to it, which UnLoad clears
    // before the release.
    forceOfflineCallback_ = std::make_unique<IMTForceOfflineCallBack>(session_);
    context->SetIMCallback(&imMsgCallback_);
    context->SetForceOfflineCallback(forceOfflineCallback_.get());
}

// The order matters: event sources are disconnected first, then the tokens are made invalid, then
// the message sender stops, and only after the SDK has lost its callbacks is it released. The
// module pointers go last.
void AVService::UnLoad() {
    VKLOG_INFO(kTag, "%s", kLogUnloadStart);
    if (session_) session_->LoginEvent -= FirstLoginHandler{this};
    OnSettingsChanged -= CameraSettingsSaver{this};
    if (app_) app_->StartUpEvent -= StartUpHandler{this};
    if (ConfigStore* global = config_ ? config_->GlobalStore() : nullptr)
        global->changeEvent -= SettingChangeHandler{this};
    {
        // Retries, posted answers and notices end here, calling nobody.
        std::lock_guard<std::mutex> lock(aliveMutex_);
        // Done in one lock with the unloaded mark, so that AliveToken cannot hand out a token
        // between the two changes.
        alive_.Invalidate();
        unloaded_ = true;
    }
    customMsgSender_.Stop();  // no custom message reaches the SDK once it is released
    if (NS_VelkanliveSdk::AvSdkByVK* context = context_.load()) {
        // The SDK holds pointers to this service and its callback objects; they are withdrawn
        // while the context is still usable.
        context->SetIMCallback(nullptr);
        context->SetForceOfflineCallback(nullptr);
        context->SetLiveRoomEventCallback(nullptr);
        context->SetDisConnectCallBack(nullptr);
        context->Release();
    }
    {
        // A separate locked section, so the mutex is not held while the sender stops or the SDK is
        // released, either of which may wait for code that needs it.
        std::lock_guard<std::mutex> lock(aliveMutex_);
        trd_ = nullptr;
    }
    session_ = nullptr;
    config_ = nullptr;
    timer_ = nullptr;
    VKLOG_INFO(kTag, "%s", kLogUnloadOver);
}

// Queues `task` for the thread, guarded so that it runs only while the service is loaded. Without the thread service
// it runs at once; when the thread refuses it, it runs at once only with `runHereWhenRefused`. True when it ran or
// was queued; false, and nothing runs, once the service is unloaded.
bool AVService::PostTo(int thread, std::function<void()> task, bool runHereWhenRefused) {
    // The token is taken at the time of posting and tested again when the task runs, so an unload
    // in between turns the task into nothing.
    base::WeakToken::Ref alive = AliveToken();
    if (!alive.IsValid()) return false;
    ITrd* trd = Trd();
    auto guarded = [alive, task = std::move(task)](void*) {
        if (alive.IsValid()) task();
    };
    // The task is passed as a copy, so it is still whole if the thread refuses it and the fallback
    // below has to run it.
    if (trd != nullptr && trd->Post(static_cast<ITrd::TrdName>(thread), guarded, nullptr)) return true;
    if (trd != nullptr && !runHereWhenRefused) return false;
    guarded(nullptr);
    return true;
}

base::WeakToken::Ref AVService::AliveToken() const {
    std::lock_guard<std::mutex> lock(aliveMutex_);
    // Once unloaded, no new work is started: a token taken then is never valid (the thread service is gone too, so
    // posted work would otherwise run at once on whatever thread posted it).
    if (unloaded_) return {};
    return alive_.Token();
}

ITrd* AVService::Trd() const {
    std::lock_guard<std::mutex> lock(aliveMutex_);
    return trd_;
}

// As the task may end up on the calling thread, callers must not hold a mutex here that the task
// itself locks.
void AVService::PostAv(std::function<void()> task) { PostTo(ITrd::kAvThread, std::move(task), true); }

// For work that must not run on the caller's thread after a refusal; a false result leaves it to
// the caller to answer.
bool AVService::PostAvOnly(std::function<void()> task) { return PostTo(ITrd::kAvThread, std::move(task), false); }

void AVService::PostUi(std::function<void()> task) { PostTo(ITrd::kUiThread, std::move(task), true); }

void AVService::OnCurrentManager(ResultCallback proxy, std::function<void(AVDeviceMgrBase&, const ResultCallback&)> op,
                                 const char* dispatchLog) {
    PostAv([this, proxy = std::move(proxy), op = std::move(op), dispatchLog] {
        // Read inside the task, not at the call, so the operation goes to the manager in force
        // when its turn on the AV thread comes.
        AVDeviceMgrBase* manager = curDeviceMgr_.load();
        if (dispatchLog != nullptr)
            VKLOG_INFO(kTag, dispatchLog, DeviceMgrName(manager), RoomStateName(rmState_.load()));
        // The requester still gets an answer when no manager is in force. Otherwise answering is
        // the operation's duty, as it receives the proxy.
        if (manager == nullptr) {
            proxy(kNotImpl, kTextNotImpl);
            return;
        }
        op(*manager, proxy);
    });
}

// ----- Start and Stop

void AVService::Start(ResultCallback done) {
    HandSettingsToLibrary();
    // The clock is read once here and carried through all attempts, so the limit covers the whole
    // start and not a single try.
    StartStep(std::move(done), win::NowMs());
}

void AVService::StartStep(ResultCallback done, uint64_t startMs) {
    base::WeakToken::Ref alive = AliveToken();
    // A success reaches the caller; a failure tries again in 50 ms, until the service unloads or the setting
    // av.startRetryLimitMs has passed, when the last failure is the caller's answer.
    ResultCallback wrapper = [this, alive, done, startMs](int code, std::string text) {
        if (code == 0) {
            if (done) done(code, std::move(text));
            return;
        }
        // Counted from the first attempt. With a start at 1000 and a limit of 30000, a failure at
        // 5000 has waited 4000 and is tried again, while one at 31000 has waited 30000 and becomes
        // the answer.
        const uint64_t waited = win::NowMs() - startMs;
        if (waited >= static_cast<uint64_t>(LimitMs(kKeyStartRetryLimit, kDefaultStartRetryLimitMs))) {
            VKLOG_ERROR(kTag, kLogStartRetryLimit, static_cast<int>(waited), code, text.c_str());
            if (done) done(code, std::move(text));
            return;
        }
        // Once the service is unloaded, or when there is no timer module, the retries end and the
        // caller is not called.
        if (!alive.IsValid() || timer_ == nullptr) return;
        // The callback tests the token before it touches the service, as an unload may fall within
        // the 50 ms.
        timer_->SetOnceTimer(kRetryMs, [this, alive, done, startMs](uint64_t) {
            if (alive.IsValid()) StartStep(done, startMs);
        });
    };
    StartOnce(std::move(wrapper));
}

void AVService::StartOnce(ResultCallback wrapper) {
    // A missing login is an ordinary failure to the wrapper, so a Start made before the login
    // keeps trying and goes through once the user is logged in, provided the limit has not passed.
    if (session_ == nullptr || !session_->IsLogin()) {
        wrapper(-1, kTextNotLogin);
        return;
    }
    PostAv([this, wrapper] {
        // Takes the result from the thread where the switch ended to the UI thread, so the
        // wrapper, its timer and the caller's callback are run from there.
        auto answer = [this, wrapper](int code, std::string text) {
            PostUi([wrapper, code, text] {
                if (code != 0) {
                    VKLOG_ERROR(kTag, kLogStartDispatch, code, text.c_str());
                } else {
                    VKLOG_INFO(kTag, kLogStartDispatch, code, text.c_str());
                }
                wrapper(code, text);
            });
        };
        // Another chance to obtain the context when Load got none; a second failure is answered
        // and leads to a retry.
        if (context_.load() == nullptr) context_.store(NS_VelkanliveSdk::GetAvSdkByVK());
        if (context_.load() == nullptr) {
            answer(kCreateFailed, kTextCreateFailed);
            return;
        }
        // If fakeDeviceMgr_ is already in force and no switch is running, this answers success at
        // once, so a repeated Start does no work.
        ChangeDeviceMgr(&fakeDeviceMgr_, answer);
    });
}

void AVService::Stop(ResultCallback done) {
    PostAv([this, done] {
        auto answer = [this, done](int code, std::string text) {
            PostUi([this, done, code, text] {
                VKLOG_INFO(kTag, kLogStopDispatch, code, text.c_str());
                // The room and share states and the room id are reset only when the switch
                // succeeded; after a failure they keep describing what is still in place.
                if (code == 0) {
                    rmState_.store(AV_ROOM_EXIT_OK);
                    shareState_ = AV_SHARE_EXIT_OK;
                    roomId_.clear();
                }
                if (done) done(code, text);
            });
        };
        // With no context there is nothing to switch off, so this counts as success and the states
        // are reset as well.
        if (context_.load() == nullptr) {
            answer(0, kTextNoContext);
            return;
        }
        ChangeDeviceMgr(&fakeDeviceMgr_, [answer](int code, std::string text) {
            if (code != 0) {
                VKLOG_ERROR(kTag, kLogStopSwitch, code, text.c_str());
            } else {
                VKLOG_INFO(kTag, kLogStopSwitch, code, text.c_str());
            }
            answer(code, std::move(text));
        });
    });
}

AVRoomState AVService::GetRoomState() {
    VKLOG_INFO(kTag, kLogRoomState, RoomStateName(rmState_.load()), roomId_.c_str());
    return static_cast<AVRoomState>(rmState_.load());
}

std::string AVService::GetRoomId() {
    VKLOG_INFO(kTag, kLogRoomState, RoomStateName(rmState_.load()), roomId_.c_str());
    // The id is given only while the room is entered. In any other state the result is an empty
    // string, even if an id is still stored.
    return rmState_.load() == AV_ROOM_ENTER_OK ? roomId_ : std::string();
}

// ----- room entry and exit

void AVService::EnterRoom(std::string roomId, std::string, bool asAnchor, std::string, std::string, std::string,
                          std::string fileName, ResultCallback done) {
    VKLOG_INFO(kTag, kLogEnterRoom, roomId.c_str(), fileName.c_str(), RoomStateName(rmState_.load()));
    // Refused at once on the calling thread, without touching the room state.
    if (roomId.empty()) {
        if (done) done(-1, kTextRoomIdEmpty);
        return;
    }
    // Remembered so that a failed entry can put back the state found at the call, for example
    // AV_ROOM_EXIT_OK when no room was entered before.
    const int lastState = rmState_.load();
    auto proxy = [this, roomId, lastState, done](int code, std::string text) {
        if (code != 0) {
            VKLOG_ERROR(kTag, kLogEnterDispatch, RoomStateName(lastState), code, text.c_str());
        } else {
            VKLOG_INFO(kTag, kLogEnterDispatch, RoomStateName(lastState), code, text.c_str());
        }
        PostUi([this, roomId, lastState, done, code, text] {
            if (code == 0) {
                // The id is stored before the state, so that code which sees AV_ROOM_ENTER_OK also
                // finds the id that belongs to it.
                roomId_ = roomId;
                rmState_.store(AV_ROOM_ENTER_OK);
            } else {
                rmState_.store(lastState);
            }
            if (done) done(code, text);
        });
    };
    // The proxy goes along as the single way to answer: each path of EnterRoomOnAv ends in it, and
    // it moves the result to the UI thread.
    PostAv([this, roomId, asAnchor, proxy] { EnterRoomOnAv(roomId, asAnchor, proxy); });
}

void AVService::EnterRoomOnAv(std::string roomId, bool asAnchor, ResultCallback result) {
    if (rmState_.load() == AV_ROOM_ENTER_OK) {
        std::string entered;
        {
            // This copy of the id has a mutex of its own because the entry's answer writes it on
            // the thread the SDK calls from, while roomId_ is set in tasks posted to the UI
            // thread.
            std::lock_guard<std::mutex> lock(enteredRoomMutex_);
            entered = enteredRoomId_;
        }
        // Asking for the room already entered succeeds without another entry, and asking for a
        // different one fails with -1 until the first is left. If the state says entered but no id
        // is held, the entry goes ahead.
        if (!entered.empty()) {
            if (entered == roomId) {
                result(0, kTextRoomEntered);
            } else {
                result(-1, kTextDifferentRoom);
            }
            return;
        }
    }
    // The entry starts from fakeDeviceMgr_, so a manager left over from before is deactivated
    // first. If it refuses, the SDK is not asked to enter.
    ChangeDeviceMgr(&fakeDeviceMgr_, [this, roomId, asAnchor, result](int code, std::string text) {
        if (code != 0) {
            result(code, std::move(text));
            return;
        }
        // Read again here because the switch may have been queued for a while.
        NS_VelkanliveSdk::AvSdkByVK* context = context_.load();
        if (context == nullptr) {
            result(-1, kTextSdkNoContext);
            return;
        }
        context->EnterLiveRoom(roomId.c_str(), 2, 1, 1, "", "", "", "", "",
                               [this, roomId, asAnchor, result](int enterCode, const char* enterText) {
                                   // Copied at once, as the message is still needed after the
                                   // following switch, when the SDK's pointer may be gone.
                                   const std::string message = Text(enterText);
                                   VKLOG_INFO(kTag, kLogEnterAnswer, enterCode, message.c_str());
                                   if (enterCode != 0) {
                                       result(enterCode, message);
                                       return;
                                   }
                                   roomEntered_.store(true);
                                   {
                                       // The lock covers the assignment alone and is released
                                       // before the switch starts, as the switch may run callbacks
                                       // on this same thread.
                                       std::lock_guard<std::mutex> lock(enteredRoomMutex_);
                                       enteredRoomId_ = roomId;
                                   }
                                   // Must be set before the switch to roomDeviceMgr_, whose
                                   // activation asks the service whether the entry was made as
                                   // anchor and picks its room role from that.
                                   enterAsAnchor_.store(asAnchor);
                                   lastFrameWidth_.store(0);
                                   lastFrameHeight_.store(0);
                                   ChangeDeviceMgr(&roomDeviceMgr_,
                                                   [result, enterCode, message](int code2, std::string text2) {
                                                       VKLOG_INFO(kTag, kLogEnterRoomMgr, code2, text2.c_str());
                                                       // The entry is answered with the SDK's own code and
                                                       // message; the outcome of the manager switch goes to
                                                       // the log only.
                                                       result(enterCode, message);
                                                   });
                               });
        VKLOG_INFO(kTag, "%s", kLogEnterLive);
    });
}

// Wraps the exit in the retry loop, so an attempt that answers kBlocking is repeated and the
// caller hears only the final result.
void AVService::ExitRoom(ResultCallback done) {
    RetryWhileBlocking([this](ResultCallback once) { ExitRoomOnce(std::move(once)); }, std::move(done));
}

void AVService::ExitRoomOnce(ResultCallback done) {
    VKLOG_INFO(kTag, kLogExitState, RoomStateName(rmState_.load()));
    const int lastState = rmState_.load();
    // Leaving a room that is already left is a success, answered on the calling thread without
    // starting any close.
    if (lastState == AV_ROOM_EXIT_OK) {
        done(0, kTextRoomIsExit);
        return;
    }
    // Copied now because the answer clears roomId_, while the SDK needs the id only after all the
    // closes have ended.
    const std::string roomId = roomId_;
    auto proxy = [this, lastState, done](int code, std::string text) {
        PostUi([this, lastState, done, code, text] {
            VKLOG_INFO(kTag, kLogExitDispatch, RoomStateName(lastState), code, text.c_str());
            // The exit is final whatever the code: the room, share, camera and microphone states
            // are reset even when leaving failed, and the code still reaches the caller.
            rmState_.store(AV_ROOM_EXIT_OK);
            shareState_ = AV_SHARE_EXIT_OK;
            cameraState_ = AV_DEVICE_CLOSE;
            micState_ = AV_DEVICE_CLOSE;
            roomId_.clear();
            // Arms the disconnect notice again, so the next room can report one of its own.
            disconnectCount_ = 0;
            done(code, text);
        });
    };
    // The join's combined code is only logged, so a close that fails, such as one that finds
    // nothing open, does not keep the user in the room. The rest of the exit is posted because the
    // last close may answer on another thread.
    auto join = WhenAllTask::Create(kExitJoinCount, [this, roomId, proxy](int code, std::string text) {
        VKLOG_INFO(kTag, kLogExitJoin, code, text.c_str());
        PostAv([this, roomId, proxy] { ExitRoomImpl(roomId, proxy); });
    });
    // The closes come before the manager switch in ExitRoomImpl, so that they still reach the
    // manager that opened the sources. One callback is taken for each of the five, matching
    // kExitJoinCount.
    CloseScreenshare(join->TaskCallback());
    CloseMediaShare(join->TaskCallback());
    CloseAccompany(join->TaskCallback());
    CloseAllRemoteStream(join->TaskCallback());
    CloseMic(join->TaskCallback());
}

void AVService::ExitRoomImpl(std::string roomId, ResultCallback result) {
    NS_VelkanliveSdk::AvSdkByVK* context = context_.load();
    if (context == nullptr) {
        result(0, kTextSdkNoContext);
        return;
    }
    // The state is looked at again because the closes took time: if another exit finished
    // meanwhile, this one stops here with -1.
    if (rmState_.load() == AV_ROOM_EXIT_OK) {
        result(-1, kTextRoomExiting);
        return;
    }
    // The common end once the switch has been asked for, whether it failed, needed no leave or the
    // SDK has answered. It clears what the entry had set, empties the switch queue and only then
    // answers.
    auto finish = [this, result](int code, std::string text) {
        VKLOG_INFO(kTag, kLogExitSwitch, code, text.c_str());
        lastFrameWidth_.store(0);
        lastFrameHeight_.store(0);
        {
            std::lock_guard<std::mutex> lock(enteredRoomMutex_);
            // With this id empty, EnterRoomOnAv no longer takes a new request for one to the same
            // or to a different room.
            enteredRoomId_.clear();
        }
        DrainSwitchQueue();
        result(code, std::move(text));
    };
    // The device manager leaves before the room does. If it refuses, the SDK is not asked to
    // leave, but the cleanup in finish still runs.
    ChangeDeviceMgr(&fakeDeviceMgr_, [this, roomId, finish](int code, std::string text) {
        if (code != 0) {
            finish(code, std::move(text));
            return;
        }
        NS_VelkanliveSdk::AvSdkByVK* context = context_.load();
        // Both are read again after the switch: when the room is already left or the context is
        // gone, no leave is needed and the exit counts as a success.
        if (rmState_.load() == AV_ROOM_EXIT_OK || context == nullptr) {
            finish(0, "");
            return;
        }
        context->LeaveLiveRoom(roomId.c_str(),
                               [finish](int leaveCode, const char* leaveText) { finish(leaveCode, Text(leaveText)); });
    });
}

// The entries are moved out under the lock and answered after it is released. A requester may ask
// for another switch from its callback, and that takes the same mutex, which cannot be locked
// twice by one thread.
void AVService::DrainSwitchQueue() {
    std::list<Switch> waiting;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        waiting.swap(deviceMgrQueue_);
    }
    // Switches still queued are not carried out; each requester hears once.
    for (auto& entry : waiting)
        if (entry.second) entry.second(-1, kTextRoomExiting);
}

// ----- the device-manager switch

void AVService::ChangeDeviceMgr(AVDeviceMgrBase* target, ResultCallback done) {
    // curDeviceMgr_ changes here, on success only, and before the requester is called, so the
    // requester already works with the new manager. The log line is written first to show both
    // names.
    ResultCallback wrapper = [this, target, done](int code, std::string text) {
        VKLOG_INFO(kTag, kLogSwitchProxy, DeviceMgrName(curDeviceMgr_.load()), DeviceMgrName(target), code,
                   text.c_str());
        if (code == 0) curDeviceMgr_.store(target);
        if (done) done(code, std::move(text));
    };
    ChangeDeviceMgrGuard(target, std::move(wrapper));
}

// Serialises the switches: the front entry is the one being carried out and stays queued until it
// ends, which is how later requests see that they have to wait.
void AVService::ChangeDeviceMgrGuard(AVDeviceMgrBase* target, ResultCallback done) {
    bool startNow;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        VKLOG_INFO(kTag, kLogGuard, DeviceMgrName(curDeviceMgr_.load()), DeviceMgrName(target),
                   static_cast<int>(deviceMgrQueue_.size()));
        // The test and the insertion share one lock, so of two threads asking at the same moment
        // just one finds the queue empty and starts.
        startNow = deviceMgrQueue_.empty();
        deviceMgrQueue_.emplace_back(target, std::move(done));
    }
    if (!startNow) return;
    // Started without the lock, because a switch to the manager already in force answers within
    // this call and its answer locks the queue again.
    ChangeDeviceMgrOnce(target, [this](int code, std::string text) {
        VKLOG_INFO(kTag, kLogGuardProxy, code, text.c_str());
        ResultCallback head;
        std::list<Switch> rest;
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            if (deviceMgrQueue_.empty()) return;  // the exit answered it already
            // The callback is moved out before the entry is removed, and the waiting ones are
            // taken along in the same lock, so no other thread sees a half-emptied queue.
            head = std::move(deviceMgrQueue_.front().second);
            deviceMgrQueue_.pop_front();
            rest.swap(deviceMgrQueue_);
        }
        if (head) head(code, std::move(text));
        // The waiting switches enter again in their order. If the queue is free the first one
        // starts, and the next waits behind it unless it has already ended.
        for (auto& entry : rest) ChangeDeviceMgrGuard(entry.first, std::move(entry.second));
    });
}

void AVService::ChangeDeviceMgrOnce(AVDeviceMgrBase* target, ResultCallback done) {
    // Read once, so the comparison, the null test and the deactivation below all deal with the
    // same manager.
    AVDeviceMgrBase* current = curDeviceMgr_.load();
    if (target == current) {
        done(0, kTextSuccess);
        return;
    }
    // The first switch after loading has no manager to deactivate and goes straight to the
    // activation.
    if (current == nullptr) {
        VKLOG_INFO(kTag, "%s", kLogFirstActive);
        target->OnActive(this, std::move(done));
        return;
    }
    VKLOG_INFO(kTag, "%s", kLogDeactive);
    current->OnDeactive([this, target, done](int code, std::string text) {
        VKLOG_INFO(kTag, kLogDeactiveAnswer, code, text.c_str());
        // A manager that cannot be deactivated remains the current one, and the target is not
        // activated.
        if (code != 0) {
            done(code, std::move(text));
            return;
        }
        VKLOG_INFO(kTag, kLogDeactiveOk, DeviceMgrName(target));
        target->OnActive(this, done);
    });
}

// ----- retries

void AVService::RetryWhileBlocking(std::function<void(ResultCallback)> once, ResultCallback done) {
    // The start time is taken here once and handed from step to step, so the limit counts from the
    // first attempt.
    RetryStep(std::move(once), std::move(done), win::NowMs());
}

void AVService::RetryStep(std::function<void(ResultCallback)> once, ResultCallback done, uint64_t startMs) {
    base::WeakToken::Ref alive = AliveToken();
    auto step = [this, alive, once, done, startMs](int code, std::string text) {
        // An ordinary failure is final here, unlike in StartStep, which repeats after any non-zero
        // code.
        if (code != kBlocking) {
            InvokeResult(done, code, text);
            return;
        }
        const int limitMs = LimitMs(kKeyRetryLimit, kDefaultRetryLimitMs);
        const uint64_t waited = win::NowMs() - startMs;
        // When the limit has passed, the caller receives the blocking code itself and so can tell
        // this case from other failures.
        if (waited >= static_cast<uint64_t>(limitMs)) {
            VKLOG_ERROR(kTag, kLogRetryLimit, static_cast<int>(waited), code, text.c_str());
            InvokeResult(done, code, text);
            return;
        }
        // After an unload the operation is neither repeated nor answered.
        if (!alive.IsValid() || timer_ == nullptr) return;
        timer_->SetOnceTimer(kRetryMs, [this, alive, once, done, startMs](uint64_t) {
            if (alive.IsValid()) RetryStep(once, done, startMs);
        });
    };
    // Each attempt gets a fresh callback holding its own copies of the operation and of the
    // caller's callback, so it can start the next attempt after this call has returned.
    once(std::move(step));
}

// A missing configuration and a value of 0 or less both lead to the fallback. Setting
// av.startRetryLimitMs to 0 therefore gives 30000 ms, not an immediate end, and the callers can
// convert the result to unsigned.
int AVService::LimitMs(const char* key, int fallback) const {
    int limitMs = fallback;
    if (ConfigStore* global = config_ ? config_->GlobalStore() : nullptr) limitMs = global->GetInt(key, fallback);
    return limitMs > 0 ? limitMs : fallback;
}

// ----- role changes

void AVService::ChangeRole(int role, ResultCallback done) {
    VKLOG_INFO(kTag, kLogChangeRole, role);
    ResultCallback replaced;
    uint64_t seq = 0;
    {
        std::lock_guard<std::mutex> lock(changeRoleMutex_);
        // The waiting callback is taken out and the new one put in under one lock, together with
        // the new number, so callback and number belong to the same change.
        replaced = std::move(m_changeRoleCallback);
        m_changeRoleCallback = std::move(done);
        seq = ++changeRoleSeq_;
    }
    // The SDK's role event names no change: a newer change takes the place of the waiting one, whose caller still
    // hears once, so that no role queue waits for ever.
    if (replaced) {
        VKLOG_WARN(kTag, kLogChangeRoleReplaced, role);
        // Posted, so that the earlier caller is not normally called back in the middle of the
        // newer caller's request.
        PostAv([replaced = std::move(replaced)] { replaced(-1, kTextRoleReplaced); });
    }
    base::WeakToken::Ref alive = AliveToken();
    PostAv([this, alive, role, seq] {
        // Callers on two threads may post out of their numbers' order: only the newest change owns the timer.
        bool newest = false;
        {
            std::lock_guard<std::mutex> lock(changeRoleMutex_);
            // If changes 7 and 8 are posted in reverse, 8 sets the timer first; then 7 finds that
            // it is not the newest and leaves that timer running.
            newest = seq == changeRoleSeq_;
        }
        if (newest && timer_ != nullptr) {
            // The timer of an earlier change is stopped before its id is overwritten, since the id
            // is needed to stop it.
            timer_->KillTimer(changeRoleTimer_);
            changeRoleTimer_ = timer_->SetOnceTimer(LimitMs(kKeyRoleChangeLimit, kDefaultRoleChangeLimitMs),
                                                    [this, alive, seq](uint64_t) {
                                                        // The number goes with the timeout, so a timer that
                                                        // fires late for an older change cannot end a newer
                                                        // one.
                                                        if (alive.IsValid())
                                                            FinishChangeRole(seq, -1, kTextRoleTimeout);
                                                    });
        }
        NS_VelkanliveSdk::AvSdkByVK* context = context_.load();
        if (context == nullptr) {
            // Without a context no role event can come from this request, so the change ends now
            // and does not wait for the timeout.
            FinishChangeRole(seq, -1, kTextSdkNoContext);
            return;
        }
        // The call's own return is not the answer: success or failure arrives through
        // OnChangeRoleJoinLive, or the timer ends the wait.
        context->changeRole(role);
    });
}

void AVService::OnChangeRoleJoinLive(int code) {
    VKLOG_INFO(kTag, "%s", kLogChangeRoleEvent);
    // The SDK's event does not say which change it belongs to, so 0 is passed, which
    // FinishChangeRole accepts for whichever change is waiting.
    PostAv([this, code] { FinishChangeRole(0, code, kTextJoinLive); });
}

// The common end of a role change for the SDK's event, the timeout and the missing context.
// Whichever comes first takes the callback out under the lock; a later one finds none and only
// logs, so the caller is not answered twice.
void AVService::FinishChangeRole(uint64_t seq, int code, const char* text) {
    ResultCallback done;
    {
        std::lock_guard<std::mutex> lock(changeRoleMutex_);
        if (seq == 0 || seq == changeRoleSeq_) {
            done = std::move(m_changeRoleCallback);
            // A moved-from std::function is left in an unspecified state, so it is emptied
            // explicitly; ChangeRole relies on that to see whether a change is waiting.
            m_changeRoleCallback = nullptr;
        }
    }
    if (!done) {
        VKLOG_WARN(kTag, kLogChangeRoleLate, code, text);
        return;
    }
    // Reached only by the call that took the callback, so a late event does not stop a timer here.
    if (timer_ != nullptr) timer_->KillTimer(changeRoleTimer_);
    changeRoleTimer_ = 0;
    if (code != 0) {
        VKLOG_ERROR(kTag, kLogChangeRoleEnd, code, text);
    } else {
        VKLOG_INFO(kTag, kLogChangeRoleEnd, code, text);
    }
    // Called with the lock released, because the caller may ask for the next role change from
    // inside its callback.
    done(code, text);
}

// ----- SDK notices

void AVService::OnDisconnect(int code, std::string text) {
    VKLOG_INFO(kTag, kLogDisconnect, disconnectCount_);
    // Between two room exits one disconnect is reported, also when two notices race.
    if (disconnectCount_ != 0) return;
    // Raised before the event is sent, so a second notice that arrives while the handlers run is
    // already held back. ExitRoomOnce sets it to 0 again.
    ++disconnectCount_;
    OnRoomDisconnectEvent(code, std::move(text));
}

void AVService::OnDeviceChange(const char* deviceId, NS_VelkanliveSdk::AVDeviceType type, bool isNew, void* userData) {
    VKLOG_INFO(kTag, kLogDeviceChange, Text(deviceId).c_str(), static_cast<int>(type), isNew ? 1 : 0, userData);
    if (userData == nullptr) return;
    // Other device kinds, such as screens and windows, are logged and then dropped.
    if (type != NS_VelkanliveSdk::AV_DEVICE_CAMERA && type != NS_VelkanliveSdk::AV_DEVICE_MICROPHONE) return;
    // The user data has to be registered as an IAVService pointer: a void pointer must be cast
    // back to the type it came from, and the dynamic cast then finds the service itself.
    auto* service = dynamic_cast<AVService*>(static_cast<IAVService*>(userData));
    if (service == nullptr) return;
    AVDeviceInfo device;
    // Only the id is filled in; the other fields keep their defaults, so the handlers must not
    // rely on a name or handle.
    device.id = Text(deviceId);
    // A change is reported as a pair of states, from the first to the second: a plugged-in device
    // goes from AV_DEVICE_NOT_EXIST to AV_DEVICE_OPEN, and an unplugged one the other way round.
    const AVDeviceState first = isNew ? AV_DEVICE_NOT_EXIST : AV_DEVICE_OPEN;
    const AVDeviceState second = isNew ? AV_DEVICE_OPEN : AV_DEVICE_NOT_EXIST;
    const bool camera = type == NS_VelkanliveSdk::AV_DEVICE_CAMERA;
    // The device record is captured as a copy, as the SDK's id pointer may not outlast this
    // callback, and PostUi drops the notice if the service has been unloaded.
    service->PostUi([service, device, first, second, camera] {
        if (camera) {
            service->OnCameraChange(device, first, second);
        } else {
            service->OnMicChange(device, first, second);
        }
    });
}

void AVService::ReleaseSdk() {
    if (NS_VelkanliveSdk::AvSdkByVK* context = context_.load()) context->Release();
}

void AVService::UnInitSdk(ResultCallback done) {
    NS_VelkanliveSdk::AvSdkByVK* context = context_.load();
    if (context == nullptr) return;
    // The caller is answered directly on the thread the SDK calls from, with a null text turned
    // into an empty string; nothing is posted to the UI thread here.
    context->unInitSdk([done](int code, const char* text) {
        if (done) done(code, Text(text));
    });
}
