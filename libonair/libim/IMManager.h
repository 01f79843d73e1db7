// The media library's one IM manager: initialises the IM SDK, logs a user in and out, enters and leaves a live room's
// chat group, sends text, custom and live system messages to a group or a user, and hands every received element of
// the joined group to its one registered receiver (IMCallback). Its implementation over the IM SDK is TXIM.
//
// Ids given to the manager never carry the business prefix; it is added to everything sent to the IM SDK and taken
// off (where an id begins with it) from the ids handed to the receiver. init refuses an empty prefix.
//
// Live system messages reach the receiver only from senders allowed to send them, judged on the IM envelope's sender
// id as received (never a field of the message body): platform commands from the senders of the setting
// "im.serverSenders" (comma-separated, default "administrator"), each matching the whole id; the anchor side's answers
// and invitations from the room's anchors and assistants, as the registered anchor check answers (none registered:
// refused); join end from those or from the user it names; viewers' requests from anyone. A room member's id carries
// the business prefix and is matched after it: an id without the prefix is never a room member. A message whose
// command or record holds an integer outside its field's range is dropped, never cut to fit.
//
// Threads: every operation is safe from any thread. Results and received messages reach the receiver on the IM SDK's
// threads (group entry results on the entry's own thread); the receiver is never called under a lock of the manager.
// setIMCallback returns only once no call into the replaced receiver is running, unless it is called from inside a
// receiver call (then it returns at once).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/OnairExport.h"
#include "libim/IMCallback.h"
#include "libim/IMLiveSysMsg.h"
#include "libim/IMTypes.h"
#include "win/Clock.h"

class ONAIR_EXPORT IMManager {
public:
    // A result function of loginEx/logoutEx: (code, the caller's user data); 0 is success.
    using ResultFn = std::function<void(int code, void* userData)>;
    // Answers whether a user id is one of the current room's anchors or assistants.
    using AnchorCheck = std::function<bool(const std::string& userId)>;

    static IMManager* getInstance();
    // Replaces the receiver atomically; null detaches. Logs "set im cb:(%p -> %p)". Waits for the calls into the
    // replaced receiver that are running on other threads, so the caller may delete it once this returns.
    static void setIMCallback(IMCallback* callback);
    // Registers (or, with an empty function, removes) the check of the room's anchors and assistants that the active
    // engine answers from its room record.
    void setAnchorCheck(AnchorCheck check);

    // What init reads: the IM app id as decimal text, the IM SDK's log folder and the business prefix.
    struct InitParams {
        std::string appId;
        std::string logDir;
        std::string prefix;
    };
    // init's answer to an empty business prefix (the token carried no business number): nothing is set up.
    static constexpr int kErrNoBusinessPrefix = 6017;

    // Slot 0 with the texts it reads; the ignored ones are passed empty or null.
    int init(const InitParams& params);
    // Slot 0: sets the SDK up with the app id, log folder and business prefix; answers the SDK's init result
    // (0 success), or kErrNoBusinessPrefix for an empty prefix. The account type and the four reserved texts are
    // ignored; the reserved ones may be null.
    virtual int init(const char* appId, const char* accountType, const char* reserved1, const char* reserved2,
                     const char* reserved3, const char* reserved4, const char* logDir, const char* prefix) = 0;
    virtual void Uninit() = 0;
    // Logs in; the result goes once to `fn` (code, userData) instead of the receiver. A function still pending is
    // replaced without being called; a null function swallows the result.
    virtual int loginEx(const IMLoginInfo& info, ResultFn fn, void* userData) = 0;
    // Logs in; the result reaches the receiver as onStatus/onError type 0. Answers 1.
    virtual int login(const IMLoginInfo& info) = 0;
    virtual int logoutEx(ResultFn fn, void* userData) = 0;
    // Logs out; answers the SDK's return of the request.
    virtual int logout() = 0;
    virtual bool isLogin() = 0;
    // Remembers the group and joins it on a thread of its own; the result arrives as status or error 2.
    virtual void EntryChatGroup(const std::string& groupId) = 0;
    // Quits the group; the result arrives as status or error 3.
    virtual void QuitChatGroup(const std::string& groupId) = 0;
    // Sends; `reserved` is ignored, `priority` is written as "message_priority". Failures reach the log only.
    virtual void sendGroupText(const std::string& groupId, const std::string& text, int reserved, int priority) = 0;
    virtual void sendC2CText(const std::string& userId, const std::string& text, int reserved, int priority) = 0;
    virtual void sendGroupCustom(const std::string& groupId, const IMCustomMsg& msg, int reserved, int priority) = 0;
    virtual void sendC2CCustom(const std::string& userId, const IMCustomMsg& msg, int reserved, int priority) = 0;
    virtual void sendGroupSysMsg(const std::string& groupId, const IMLiveSysMsg* msg, int reserved, int priority) = 0;
    virtual void sendC2CSysMsg(const std::string& userId, const IMLiveSysMsg* msg, int reserved, int priority) = 0;
    virtual int getState() = 0;
    virtual ~IMManager();

    IMManager(const IMManager&) = delete;
    IMManager& operator=(const IMManager&) = delete;

protected:
    IMManager();

    // One call into the receiver: takes the receiver registered now and counts the call as running until the object
    // goes, so setIMCallback can wait for it. Null when no receiver is registered. On the calling thread only.
    class ReceiverCall {
    public:
        explicit ReceiverCall(const IMManager& manager);
        ~ReceiverCall();
        ReceiverCall(const ReceiverCall&) = delete;
        ReceiverCall& operator=(const ReceiverCall&) = delete;

        IMCallback* get() const { return receiver_; }
        IMCallback* operator->() const { return receiver_; }
        explicit operator bool() const { return receiver_ != nullptr; }

    private:
        const IMManager& manager_;
        IMCallback* receiver_ = nullptr;
    };

    // Writes a record into a custom message: description "VKIM_LIVE_CMD_DESC", data its compact JSON. A record whose
    // JSON exceeds 8191 bytes leaves the data as it was (ERROR line).
    void GenSysMsg(IMCustomMsg& out, const IMLiveSysMsg* record);
    // True when the message is a live system message this layer consumed; false when the caller should treat it as
    // an ordinary custom message. `rawSenderId` is the envelope's sender id as the IM SDK delivered it (prefix and
    // all, never cut); the checks of who may send what read it.
    bool ParseSysMsg(const IMSender& sender, const IMCustomMsg& message, const std::string& rawSenderId);

    // Whether a receiver is registered (no call is made).
    bool hasCallback() const { return callback_.load() != nullptr; }
    // Seconds since the epoch of the last successful group entry; 0 when not in a group.
    int32_t entryTime() const;
    void setEntryTime(int32_t seconds);
    // The business prefix init was given.
    std::string businessPrefix() const;
    void setBusinessPrefix(const std::string& prefix);

    // Guards the entry time, the prefix and the implementation's current group id, own user id and result slots.
    mutable std::mutex stateMutex_;

private:
    friend struct IMManagerTestAccess;  // tests reach getStreamType through it

    struct RunningCall {
        IMCallback* receiver;
        std::thread::id thread;
    };

    static int getStreamType(IMLiveStreamType type);
    // Whether the envelope's sender `rawSender` may send command `cmd` (record already parsed).
    bool senderAllowed(int cmd, const IMLiveSysMsg* record, const std::string& rawSender) const;
    // The room member's id of a raw sender id: the id after the business prefix; empty when it does not carry it.
    std::string memberId(const std::string& rawSender) const;

    // The one manager (TXIM.cpp), made by the first getInstance.
    static IMManager* MakeInstance();
    std::atomic<IMCallback*> callback_{nullptr};
    int32_t entryTime_ = 0;
    std::string prefix_;
    std::shared_ptr<const AnchorCheck> anchorCheck_;

    // The receiver calls running now; guarded by callsMutex_.
    mutable std::mutex callsMutex_;
    mutable win::TimedCondition callsEnded_;
    mutable std::vector<RunningCall> calls_;
};
