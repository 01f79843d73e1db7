// The IM service's chat lines: sending and receiving them, the sensitive-word lists, the emoticon list, msg.db, the
// room presence messages and the picture paths.
#include <json/value.h>

#include <memory>

#include "Service/App/IApp.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Http/IHttpClient.h"
#include "Service/Http/IHttpHandle.h"
#include "Service/Im/ChatSituation.h"
#include "Service/Im/ChatText.h"
#include "Service/Im/ConvChatRoom.h"
#include "Service/Im/ConvSingle.h"
#include "Service/Im/ImMsg.h"
#include "Service/Im/ImService.h"
#include "Service/Im/MsgSendInfo.h"
#include "Service/Im/TxCustomMsgReader.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Util/Log.h"
#include "Util/SysUtil.h"
#include "base/PathSanitizer.h"
#include "base/StrUtil.h"
#include "base/Url.h"

namespace {

constexpr const char* kTagIm = "im";
constexpr const char* kTagLogin = "login";
constexpr const char* kTagWords = "im.words";
constexpr const char* kLogEmoticonFail = "parse emoticon fail";
constexpr const char* kLogWordsRetry = "word list download failed (code %d), retried in %d ms: %s";
constexpr const char* kLogWordsLoaded = "word list loaded: %zu words from %s";
constexpr const char* kLogNoUserDir = "msg.db not opened: no user folder";
constexpr const char* kEmoticonListFile = "list.json";
constexpr const char* kEmoticonSuffix = "@2x.png";
constexpr const char* kGiftSuffix = ".png";
constexpr const char* kMsgDbFile = "msg.db";
// The userAction SendImMsg gives its lines; the kind of line travels beside it in actionParam, as
// the code of its situation.
constexpr const char* kActionChatLine = "7";
constexpr const char* kKeyNickName = "NickName";
constexpr const char* kKeyContent = "Content";
constexpr const char* kKeyRoomId = "RoomId";
constexpr const char* kKeyUserAction = "userAction";
constexpr const char* kKeyActionParam = "actionParam";
constexpr const char* kKeyWords = "words";
constexpr const char* kLabelAdmin = "管理员";
constexpr const char* kLabelSystem = "系统消息";
constexpr const char* kLabelAssistant = "助教";
constexpr const char* kEnterDesc = "SendLiveRoomEnterMsg";
constexpr const char* kLeaveDesc = "SendLiveRoomLeaveMsgForMoment";
// The presence codes differ by the flag the caller passes: an enter sends "1", or "9" when
// flagged; a leave sends "2", or "4" when flagged.
constexpr const char* kEnterAction = "1";
constexpr const char* kEnterFlaggedAction = "9";
constexpr const char* kEnterParam = "1";
constexpr const char* kLeaveAction = "2";
constexpr const char* kLeaveFlaggedAction = "4";
constexpr const char* kEmoticonFormat = "%.4d";

// Where the word lists come from.
constexpr const char* kKeyEnv = "server.quibra.env";
constexpr const char* kKeyResourceHost = "server.resource.host";
constexpr const char* kKeyResourceTestHost = "server.resource.testHost";
constexpr const char* kKeyResourceTestPort = "server.resource.testPort";
constexpr const char* kDefaultResourceHost = "res.quibra.com";
constexpr const char* kDefaultResourceTestHost = "res-test.quibra.com";
constexpr int kDefaultResourceTestPort = 4816;
constexpr const char* kGeneralWordsPath = "/qblive/resource/words.json";
constexpr const char* kSchoolWordsPath = "/qblive/resource/wordsSchool.json";
// The wait is the same after each failure, with no growing delay and no limit on attempts; a
// change of wordGeneration_ is what ends the series.
constexpr int kWordRetryMs = 1000;

// The address of a word list: the production resource server over TLS when no environment is set, else the test
// server over plain HTTP on its port. A host may carry its own port ("host:port").
base::Url WordListUrl(const ConfigStore* global, const char* path) {
    // Without a global store the environment reads as empty, so the production branch runs with
    // its default host.
    const std::string env = global ? global->Find(kKeyEnv, "") : std::string();
    std::string text;
    if (env.empty()) {
        const std::string host = global ? global->Find(kKeyResourceHost, kDefaultResourceHost) : kDefaultResourceHost;
        text = "https://" + host + path;
    } else {
        const std::string host =
            global ? global->Find(kKeyResourceTestHost, kDefaultResourceTestHost) : kDefaultResourceTestHost;
        const int port =
            global ? global->GetInt(kKeyResourceTestPort, kDefaultResourceTestPort) : kDefaultResourceTestPort;
        text = "http://" + host + ":" + std::to_string(port) + path;
    }
    return base::Url(text);
}

// The texts of a reply's "words" (none when the key is missing); false when the reply is no JSON object.
bool ReadWords(const std::string& body, std::vector<std::string>& words) {
    Json::Value reply;
    try {
        // Text that does not parse, whether reported by result or by exception, becomes false, so
        // the caller retries and nothing is thrown out of its reply callback. The object test must
        // come before the lookup by key below, because jsoncpp rejects a string key on an array or
        // a plain value, and that lookup is outside the try.
        if (!Im::ParseJsonText(body, reply) || !reply.isObject()) return false;
    } catch (const std::exception&) {
        return false;
    }
    const Json::Value& list = reply[kKeyWords];
    // A missing "words", or one that is not an array, counts as an empty list that arrived: the
    // caller takes it as success and stops retrying.
    if (!list.isArray()) return true;
    for (const Json::Value& word : list) {
        // Entries that are not strings are skipped one by one: ["a", 5, "b"] yields "a" and "b".
        if (word.isString()) words.push_back(word.asString());
    }
    return true;
}

// The label a line of a staff situation shows when its sender gave no name.
const char* LabelOf(int situation) {
    switch (situation) {
        case Im::kSituationAdmin:
            return kLabelAdmin;
        case Im::kSituationSystem:
            return kLabelSystem;
        case Im::kSituationAssistant:
            return kLabelAssistant;
        // Viewers' lines and questions end up here, so a nameless sender of one stays nameless.
        default:
            return "";
    }
}

// The priority kind of a chat line: questions and notices high, viewers' lines low, the rest normal.
int LinePriority(int situation) {
    if (situation == Im::kSituationQuestion || situation == Im::kSituationAdmin) return Im::MsgSendInfo::kPriorityHigh;
    if (situation == Im::kSituationViewer) return Im::MsgSendInfo::kPriorityLow;
    return Im::MsgSendInfo::kPriorityNormal;
}

}  // namespace

namespace Im {

void ImService::LoadEmoticonList() {
    const std::string folder = app_ ? app_->GetEmoticonDir() : std::string();
    // A failed load is logged and nothing more; the service goes on with whatever emoticons_ then
    // holds.
    if (!emoticons_.Load(base::PathSanitizer::JoinFileName(folder, kEmoticonListFile))) {
        VKLOG_ERROR(kTagIm, "%s", kLogEmoticonFail);
    }
}

void ImService::OnLogin() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    const std::string userDir = session_ ? session_->GetUserInfo().userDir : std::string();
    if (userDir.empty()) {
        // Without a folder for this user, a store left open from an earlier login must not take
        // this user's questions; SaveMsg drops messages while the store is closed.
        store_.Close();
        VKLOG_ERROR(kTagLogin, "%s", kLogNoUserDir);
    } else {
        store_.Open(base::PathSanitizer::JoinFileName(userDir, kMsgDbFile));
    }
    // A new login starts both downloads afresh, even without msg.db: the filter must not be off for the session.
    StopWordLists();
    const uint64_t generation = ++wordGeneration_;
    // The callback may use this without a check of its own, because LoadWordList tests the alive
    // token and the generation just before calling it.
    LoadWordList(kGeneralList, generation,
                 [this](int, std::string, std::vector<std::string> words) { generalWords_ = std::move(words); });
    LoadWordList(kSchoolList, generation,
                 [this](int, std::string, std::vector<std::string> words) { schoolWords_ = std::move(words); });
}

void ImService::OnLogout() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    store_.Close();
    StopWordLists();
}

void ImService::StopWordLists() {
    // Killing the timers stops waiting retries, but a request already under way cannot be reached
    // that way; the new number makes its reply fail the generation test and be dropped.
    ++wordGeneration_;
    for (uint64_t& timer : wordRetryTimers_) {
        if (timer != 0 && timer_) timer_->KillTimer(timer);
        timer = 0;
    }
}

void ImService::LoadSensitiveWords(WordsCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // The words go to the callback alone; the list the filter uses is not changed. The download
    // joins the current generation, so if a login or logout comes before it succeeds, the callback
    // is never called.
    LoadWordList(kGeneralList, wordGeneration_, std::move(done));
}

void ImService::LoadSchoolSensitiveWords(WordsCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    LoadWordList(kSchoolList, wordGeneration_, std::move(done));
}

void ImService::LoadWordList(WordList list, uint64_t generation, WordsCallback done) {
    // Covers a retry timer that fires after its generation has ended.
    if (generation != wordGeneration_) return;
    // When a retry timer led here it has fired, so its id is spent and StopWordLists must not kill
    // it later.
    wordRetryTimers_[list] = 0;
    const ConfigStore* global = config_ ? config_->GlobalStore() : nullptr;
    const base::Url url = WordListUrl(global, list == kSchoolList ? kSchoolWordsPath : kGeneralWordsPath);
    std::shared_ptr<IHttpHandle> handle = http_ ? http_->NewHandle() : nullptr;
    base::WeakToken::Ref alive = aliveRef_;
    // Shared by both ways a download can fail. It captures by value, because it runs after this
    // method has returned, and it copies the callback instead of moving it, since the next attempt
    // needs it again.
    auto retry = [this, alive, list, generation, done](int code, const std::string& address) {
        // The token is tested first: once the module is gone, reading wordGeneration_ or timer_
        // through this would touch freed memory.
        if (!alive.IsValid() || generation != wordGeneration_ || timer_ == nullptr) return;
        VKLOG_WARN(kTagWords, kLogWordsRetry, code, kWordRetryMs, address.c_str());
        // The id is kept so that StopWordLists can cancel the wait. The timer's callback tests
        // only the token, as LoadWordList begins with the generation test.
        wordRetryTimers_[list] = timer_->SetOnceTimer(kWordRetryMs, [this, alive, list, generation, done](uint64_t) {
            if (alive.IsValid()) LoadWordList(list, generation, done);
        });
    };
    const std::string address = url.ToString();
    // A missing HTTP service or curl handle is treated like a failed download, logged with code
    // -1, so the list still loads if a handle can be had at a later attempt.
    if (handle == nullptr || handle->GetCurl() == nullptr) {
        retry(-1, address);
        return;
    }
    curl_easy_setopt(handle->GetCurl(), CURLOPT_HTTPGET, 1L);
    handle->Req(url, [this, alive, generation, done, retry, address](int code, const std::string& body) {
        if (!alive.IsValid() || generation != wordGeneration_) return;
        std::vector<std::string> words;
        // A transfer that succeeds but brings no JSON object, such as an HTML page, is retried
        // too; the log then shows code 0.
        if (code != 0 || !ReadWords(body, words)) {
            retry(code, address);
            return;
        }
        VKLOG_INFO(kTagWords, kLogWordsLoaded, words.size(), address.c_str());
        // The callback runs on success alone, so its code is always 0 here; failures show up in
        // the log and not to the caller.
        if (done) done(0, std::string(), std::move(words));
    });
}

void ImService::SendMsg(Conversation* conversation, ImMsg* msg, SendCallback done) {
    SendImMsg(conversation, msg, std::move(done));
}

void ImService::SendImMsg(Conversation* conversation, ImMsg* msg, SendCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    MsgContent* content = msg ? msg->GetContent() : nullptr;
    if (content == nullptr) {
        // Reached for a null message as well as for one without content; the callback runs before
        // this method returns.
        if (done) done(1, "no content");
        return;
    }
    Json::Value message(Json::objectValue);
    message[kKeyNickName] = msg->GetSenderName();
    message[kKeyContent] = FilterSensitiveWords(content);
    // Two conversations are in play: the parameter says where the line goes, the message's own one
    // says where it belongs. A line that belongs to a room but is sent to one person thus still
    // carries the room's id, and HandleChatLine files a line with a RoomId under that room.
    const Conversation* own = msg->GetConversation();
    if (own != nullptr && own->GetType() == Conversation::kChatRoom) message[kKeyRoomId] = own->GetId();
    MsgSendInfo to;
    to.SetConversation(conversation);
    to.SetPriority(LinePriority(content->GetSituation()));
    // SituationCode writes the kind that HandleChatLine reads back through SituationOfCode, so the
    // two must stay matched.
    SendCustomMsg(to, message, kActionChatLine, SituationCode(content->GetSituation()), std::move(done));
}

std::string ImService::FilterSensitiveWords(MsgContent* content) {
    if (content == nullptr) return std::string();
    // Works with the lists as they are at this moment; a download that finishes later affects the
    // lines sent after it.
    return FilterContentText(*content, emoticons_, generalWords_, schoolWords_);
}

void ImService::ParseMsgText(MsgContent* content, std::string text) {
    if (content != nullptr) ParseChatText(*content, text, emoticons_);
}

void ImService::HandleChatLine(const Json::Value& root, const TxCustomMsg& msg, bool outgoing) {
    auto* line = new ImMsg;
    line->SetId(msg.msgId);
    line->SetTime(msg.time);
    line->SetSender(msg.sender);
    line->SetSenderName(msg.NickName);
    // Without a room id the line is one-to-one, and its conversation is named after the sender.
    Conversation* conversation = msg.RoomId.empty() ? static_cast<Conversation*>(new ConvSingle(msg.sender, msg.RoomId))
                                                    : new ConvChatRoom(msg.RoomId);
    line->SetConversation(conversation);
    // Gives up the reference from new. The line has to hold its own from SetConversation, because
    // SaveMsg still reads the conversation through it; the content below follows the same pattern.
    conversation->Release();
    int situation = SituationOfCode(msg.actionParam);
    // A line that speaks for the staff or the platform keeps its kind only from such a sender; from anyone else it is
    // a viewer's line under the sender's own name.
    if (IsStaffSituation(situation) && !FromStaff(msg, outgoing, msg.RoomId)) situation = kSituationViewer;
    // Must follow the demotion above. A nameless line claiming to be from an administrator, sent
    // by an ordinary viewer, is by now a viewer's line and gets an empty name, not the
    // administrator label.
    if (line->GetSenderName().empty()) line->SetSenderName(LabelOf(situation));
    auto* content = new MsgContent;
    content->SetSituation(situation);
    ParseChatText(*content, MemberText(root, kKeyContent), emoticons_);
    line->SetContent(content);
    content->Release();
    PostMsg(line);
    // Ends this method's hold on the line; a receiver that keeps it beyond PostMsg needs a
    // reference of its own.
    line->Release();
}

void ImService::PostMsgs(std::vector<ImMsg*>& msgs) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    for (ImMsg* msg : msgs) {
        if (msg != nullptr && msg->GetContent() != nullptr && msg->GetContent()->GetSituation() == kSituationQuestion) {
            // Saving comes before the hand-over, so a question that arrived without an id already
            // has the one it is stored under when OnMsgsReceived gets it. Other kinds of line are
            // passed on without being stored.
            SaveMsg(msg);
        }
    }
    OnMsgsReceived(msgs);
}

void ImService::PostMsg(ImMsg* msg) {
    std::vector<ImMsg*> msgs{msg};
    PostMsgs(msgs);
}

void ImService::SaveMsg(ImMsg* msg) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Nothing is reported to the caller when a message is not stored, for instance between logout
    // and the next login.
    if (msg == nullptr || msg->GetConversation() == nullptr || !store_.IsOpen()) return;
    // A line without an id would replace the one stored before it.
    if (msg->GetId().empty()) msg->SetId(NewGuidStringDashed());
    store_.Save(*msg);
}

std::vector<ImMsg*> ImService::QueryMsg(Conversation* conversation) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (conversation == nullptr) return {};
    return store_.Query(*conversation);
}

void ImService::SendLiveRoomEnterMsg(std::string roomId, bool enter) {
    Json::Value message(Json::objectValue);
    // The action is written into the message here because SendPresence takes it as it stands,
    // while SendImMsg passes its action to SendCustomMsg as an argument.
    message[kKeyUserAction] = enter ? kEnterFlaggedAction : kEnterAction;
    message[kKeyActionParam] = kEnterParam;
    message[kKeyRoomId] = roomId;
    SendPresence(message, kEnterDesc);
}

void ImService::SendLiveRoomLeaveMsgForMoment(std::string roomId, bool leave) {
    Json::Value message(Json::objectValue);
    // Unlike the enter message, a leave carries no actionParam.
    message[kKeyUserAction] = leave ? kLeaveFlaggedAction : kLeaveAction;
    message[kKeyRoomId] = roomId;
    SendPresence(message, kLeaveDesc);
}

// Pads with zeros to at least four digits: 7 gives "0007", and 12345 stays "12345".
std::string ImService::FormatEmoticonId(int id) { return base::StrFormat(kEmoticonFormat, id); }

std::string ImService::GetEmoticonPath2x(std::string code) {
    const std::string folder = app_ ? app_->GetEmoticonDir() : std::string();
    if (folder.empty() || !base::PathSanitizer::IsSafeName(code)) return std::string();
    return base::PathSanitizer::JoinFileName(folder, code + kEmoticonSuffix);
}

std::string ImService::GetGiftImagePath(std::string code) {
    const std::string folder = app_ ? app_->GetGiftDir() : std::string();
    // Same rule as for emoticons, with the gift folder and a plain ".png" ending.
    if (folder.empty() || !base::PathSanitizer::IsSafeName(code)) return std::string();
    return base::PathSanitizer::JoinFileName(folder, code + kGiftSuffix);
}

}  // namespace Im
