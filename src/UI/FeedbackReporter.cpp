// The problem-report flow: the dialog, the collection and zip run on a pool thread, the request chain and the
// outcome on the UI thread; and its file-side helpers.
#include "UI/FeedbackReporter.h"

#include <json/json.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>

#include "Module/ModuleManager.h"
#include "Service/AV/IAVService.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Http/IHttpClient.h"
#include "Service/Thread/ITrd.h"
#include "Service/UserSession/IUserSession.h"
#include "UI/FeedbackReportWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "Util/FileUtil.h"
#include "Util/Log.h"
#include "base/CrashFolder.h"
#include "base/FileIo.h"
#include "base/JsonRead.h"
#include "base/SecretMask.h"
#include "base/TempFolder.h"
#include "base/TextConv.h"
#include "base/Url.h"
#include "win/ChildReaper.h"
#include "win/Clock.h"
#include "win/DebugOutput.h"
#include "win/InheritedEvent.h"
#include "win/Pipe.h"

namespace {

// Runs one report at a time through a fixed chain: Start shows the dialog and sends the collection
// to the pool, then PostRecord creates the record, UploadZip sends the archive and UpdateRecord
// ties the two together. Each reply starts the next request, and a failed request step goes to
// Finish, which cleans up, frees busy_ and answers the caller. The members carry the run's data
// between the steps: recordId_ comes from the first reply and uploadedPath_ from the second, and
// the last request needs both.
constexpr char kTag[] = "feedback";
constexpr const char* kAnyName = "*.*";
constexpr const char* kUnknownName = "PC";
constexpr const char* kOsRelease = "/etc/os-release";
constexpr const char* kOsReleaseFallback = "/usr/lib/os-release";
constexpr const char* kPrettyName = "PRETTY_NAME=";

// One slice of the wait for the sender, in real time; the limit itself counts on the clock layer.
constexpr int kZipWaitSliceMs = 20;

// The collection's debugger lines and names.
constexpr char kCreateDirOk[] = "create directory success";
constexpr char kDeleteDirFail[] = "delete directory fail";
constexpr char kQuery[] = "query some files\n";
constexpr char kCopy[] = "copy files to directory\n";
constexpr char kFoldersRefused[] = "crash folder refused\n";
constexpr char kLogSub[] = "log/";
constexpr char kSdkSub[] = "vkSdk/";
constexpr char kSdkLogs[] = "vksdk_*.log";
// The group takes the eight digits directly before a "-". In a longer run of digits that means the
// last eight: "1234567890-" gives "34567890". KeepToday compares the group with today's date.
constexpr char kLogDate[] = "([0-9]{8})-";
// Here underscores must enclose exactly eight digits.
constexpr char kSdkLogDate[] = "_([0-9]{8})_";
constexpr char kSystemInfo[] = "systeminfo.txt";
constexpr char kAppConfig[] = "config/app.config";
constexpr char kAppConfigCopy[] = "app.config";
constexpr char kSender[] = "faultpost";
constexpr char kUploadUnreadable[] = "feedback upload: reply unreadable: %s";

// The texts the user sees.
constexpr char kBusy[] = "后台正在上传故障反馈,请稍后再试！";
constexpr char kSentTip[] = "故障反馈成功！";
constexpr char kFailedTip[] = "故障反馈失败，请重试！";
constexpr int kTipKind = 0;
constexpr int kTipMs = 1500;

// The feedback post's fixed values.
constexpr char kClientPrefix[] = "Quibra V";
constexpr char kPhoneModel[] = "PC";
constexpr char kModule[] = "系统问题";
constexpr char kDeviceId[] = "pc";
constexpr char kUploadField[] = "file";
constexpr int kAppServer = 1;
constexpr int kRequestTimeoutSec = 15;

namespace fs = std::filesystem;

// An empty folder stays empty instead of turning into "/", the root of the file system. "logs"
// becomes "logs/" and "logs/" is left alone, so a name can be appended directly.
std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

// stat follows links, so a link to a regular file passes, while a folder, a device or a missing
// path does not.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Empties the collection folder when the private folders are still this user's; false when they are refused.
bool ClearCollection() {
    // Both folders are checked before anything is deleted. Finish also relies on the false to
    // leave the two zip files alone.
    if (!base::EnsurePrivateCrashDir() || !base::MakePrivateFolder(base::GetCrashRptDir())) return false;
    // An incomplete clearing goes to the debugger only: the result tells whether the folders are
    // accepted, not whether they are empty.
    if (!base::ClearFolder(base::GetCrashRptDir())) win::OutputDebugStringA(kDeleteDirFail);
    return true;
}

// Reads a member as text whatever scalar type the server chose: an id sent as 17 or as "17" gives
// "17". A missing member, a null, an array or an object gives an empty text. The object test comes
// first because jsoncpp does not allow a lookup by key on other types such as arrays or strings.
std::string Text(const Json::Value& value, const char* key) {
    if (!value.isObject()) return {};
    const Json::Value& member = value[key];
    if (member.isString()) return member.asString();
    if (member.isIntegral()) return std::to_string(member.asInt64());
    if (member.isNumeric() || member.isBool()) return member.asString();
    return {};
}

// Returns a reference into `reply`, so it must not outlive it. Without a body the result is a null
// value, for which Text gives an empty text and IsSuccess false.
const Json::Value& Body(const Json::Value& reply) {
    if (!reply.isObject()) return Json::Value::nullSingleton();
    return reply["body"];
}

// Only a JSON boolean true counts; the number 1 or the text "true" is a failure.
bool IsSuccess(const Json::Value& body) {
    return body.isObject() && body["isSuccess"].isBool() && body["isSuccess"].asBool();
}

// A reply "code" whose integer value is 0.
bool CodeIsZero(const Json::Value& reply) {
    if (!reply.isObject()) return false;
    const Json::Value& code = reply["code"];
    // Both 0 and "0" pass. A missing code is a null value, neither integral nor a string, and so
    // counts as a failure.
    if (code.isIntegral()) return code.asInt64() == 0;
    if (!code.isString()) return false;
    try {
        // stoll throws for text without a leading number and for a number out of range; both mean
        // the code is not zero.
        return std::stoll(code.asString()) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

// Collects the exit status of the child `pid` (it has ended or was ended).
void ReapNow(pid_t pid) {
    // A signal can interrupt the wait, which is then repeated. Any other error, such as no such
    // child, ends the loop.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The value of a KEY=value line of os-release: quotes removed, backslash escapes resolved.
std::string OsReleaseValue(const std::string& raw) {
    // Text not enclosed in a matching pair of quotes is returned as it stands.
    if (raw.size() < 2 || (raw.front() != '"' && raw.front() != '\'') || raw.back() != raw.front()) return raw;
    std::string value;
    for (size_t i = 1; i + 1 < raw.size(); ++i) {
        // A backslash is dropped and the character after it kept, so "a\"b" in quotes gives a"b. A
        // backslash directly before the closing quote has nothing left to escape and is kept
        // itself.
        if (raw[i] == '\\' && i + 2 < raw.size()) ++i;
        value += raw[i];
    }
    return value;
}

}  // namespace

FeedbackReporter& FeedbackReporter::Instance() {
    // Never destroyed: a pool task or a request's completion may still reach it at exit.
    static FeedbackReporter* instance = new FeedbackReporter;
    return *instance;
}

// Call on the UI thread, where busy_ and the other members of the run are used. `done` is answered
// for a refused or cancelled start too, and in those cases before Start returns.
void FeedbackReporter::Start(win::HWND owner, Done done) {
    // The refusal answers its own `done` and leaves the members alone, since they belong to the
    // run under way.
    if (busy_) {
        MyMsgBox::Show(owner, base::Utf8ToWide(kBusy), L"", 0);
        if (done) done(kFailed, "");
        return;
    }
    FeedbackReportWnd dialog;
    if (dialog.DoModal(owner) != FeedbackReportWnd::kSent) {
        if (done) done(kFailed, "");
        return;
    }
    busy_ = true;
    owner_ = owner;
    done_ = std::move(done);
    description_ = dialog.Text();
    // Results of an earlier run must not get into this one's requests.
    recordId_.clear();
    uploadedPath_.clear();
    // Both paths are fixed once per run, so the collection, the upload and the removal in Finish
    // name the same files.
    workZip_ = WorkZipPath();
    uploadZip_ = UploadZipPath(GetAppVersion());
    VKLOG_INFO(kTag, "feedback report started");

    uint64_t limitMs = kDefaultZipWaitMs;
    if (IConfig* config = Get<IConfig>(); config != nullptr && config->GlobalStore() != nullptr) {
        const std::string text = config->GlobalStore()->Find(kZipWaitKey, "");
        char* end = nullptr;
        const unsigned long long value = text.empty() ? 0 : std::strtoull(text.c_str(), &end, 10);
        // The setting counts only if the whole text was read as a number: "1500" gives 1500, while
        // "15s" stops at the "s" and keeps the default.
        if (!text.empty() && end != nullptr && *end == '\0') limitMs = value;
    }
    ITrd* trd = Get<ITrd>();
    // The paths are copied into the task and ProgramFolder is asked here on the UI thread, so the
    // pool thread does not read the members of the run.
    auto collect = [this, trd, limitMs, workZip = workZip_, uploadZip = uploadZip_, folder = ProgramFolder()] {
        const bool collected = CollectAndZip(workZip, folder, limitMs);
        // The upload goes from a second file whose path depends on the program version; UploadZip
        // sends its bare name as the file id.
        if (collected) base::CopyFileReplacing(workZip, uploadZip);
        // Back to the UI thread for the requests; the reporter is never destroyed.
        auto next = [this, collected](void*) {
            if (collected) {
                PostRecord();
            } else {
                Finish(kFailed);
            }
        };
        if (!trd->Post(ITrd::kUiThread, next, nullptr)) VKLOG_WARN(kTag, "feedback report dropped at exit");
    };
    // If the task cannot be queued, Finish runs right here, so `done` may be called before Start
    // returns.
    if (trd == nullptr || !trd->Post(
                              ITrd::kPoolThread, [collect](void*) { collect(); }, nullptr))
        Finish(kFailed);
}

void FeedbackReporter::PostRecord() {
    IUserSession* session = Get<IUserSession>();
    IHttpClient* http = Get<IHttpClient>();
    IAVService* av = Get<IAVService>();
    // The services are fetched anew in each step, because time passes between a request and its
    // reply. A missing one ends the run as failed.
    if (session == nullptr || http == nullptr || av == nullptr) return Finish(kFailed);
    // The phone number and the room are optional: without a login or outside a room they are sent
    // empty.
    const std::string phone = session->IsLogin() ? session->GetUserInfo().mobilePhone : std::string();
    std::string room;
    if (IChatRoom* chatRoom = Get<IChatRoom>()) {
        if (const ChatRoomDetail* current = chatRoom->GetCurRoom()) room = current->roomId;
    }
    const std::vector<std::pair<const char*, std::string>> params = {
        {"phoneNum", phone},
        {"clientVersion", kClientPrefix + GetAppVersion()},
        {"system", OsName()},
        {"netEnvironment", ""},
        {"phoneModel", kPhoneModel},
        {"suggestModule", kModule},
        {"roomId", room},
        {"uploadSpeed", std::to_string(av->GetPushBandwidth(nullptr, false))},
        {"downloadSpeed", std::to_string(av->GetPushStreamStat(nullptr, false))},
        {"delay", std::to_string(av->GetPingLatency(nullptr, false))},
        {"suggestion", description_},
    };
    base::Url url = base::Url::FromPath(kPostPath);
    for (const auto& [key, value] : params) url.AddParam({key, value, true});
    auto reply = [this](int code, Json::Value& value) {
        // Two results are checked: the call's own code first, then the "code" inside the reply.
        if (code != 0) return Finish(kFailed);
        // The update at the end of the chain names the record by this id.
        recordId_ = Text(value, "id");
        if (!CodeIsZero(value)) return Finish(kFailed);
        // The upload starts only once the server has accepted the record, so a refused record
        // costs no upload.
        UploadZip();
    };
    http->JsonApi(url, std::string(), std::move(reply), session->GetAppContext(kAppServer), kRequestTimeoutSec);
}

void FeedbackReporter::UploadZip() {
    IUserSession* session = Get<IUserSession>();
    IHttpClient* http = Get<IHttpClient>();
    if (session == nullptr || http == nullptr) return Finish(kFailed);
    // The file id is the bare name without its folders: "a/b/x.zip" gives "x.zip", and a path
    // without a separator is used whole.
    const size_t slash = uploadZip_.find_last_of("/\\");
    const std::string fileName = slash == std::string::npos ? uploadZip_ : uploadZip_.substr(slash + 1);
    base::Url url = base::Url::FromPath(kUploadPath);
    url.AddParam({"fileId", fileName, true});
    url.AddParam({"nonGzip", "1", true});
    url.AddParam({"deviceId", kDeviceId, true});
    auto reply = [this](int code, const std::string& text) {
        if (code != 0) return Finish(kFailed);
        Json::Value value;
        std::string unreadable;
        // This call delivers the reply as raw text, unlike JsonApi, so it is parsed here and an
        // unreadable reply ends the run.
        if (!base::ReadJson(text, &value, &unreadable)) {
            VKLOG_ERROR(kTag, kUploadUnreadable, unreadable.c_str());
            return Finish(kFailed);
        }
        if (!CodeIsZero(value)) return Finish(kFailed);
        // A reference into `value`, which lives until the end of this handler.
        const Json::Value& body = Body(value);
        uploadedPath_ = Text(body, "path");
        // The upload must pass both tests, a zero "code" and the body's isSuccess, before the
        // record is updated.
        if (!IsSuccess(body)) return Finish(kFailed);
        UpdateRecord();
    };
    auto progress = [](int64_t, int64_t, long, void*) { return true; };
    http->UploadFile(url, uploadZip_, std::move(reply), progress, session->GetAppContext(kAppServer), kUploadField);
}

// Last request of the chain: it gives the record the path under which the server stored the
// archive.
void FeedbackReporter::UpdateRecord() {
    IUserSession* session = Get<IUserSession>();
    IHttpClient* http = Get<IHttpClient>();
    if (session == nullptr || http == nullptr) return Finish(kFailed);
    base::Url url = base::Url::FromPath(kUpdatePath);
    url.AddParam({"id", recordId_, true});
    url.AddParam({"path", uploadedPath_, true});
    auto reply = [this](int code, Json::Value& value) {
        // This reply is judged by the call's code and the body's isSuccess, and either outcome
        // ends the run.
        Finish(code == 0 && IsSuccess(Body(value)) ? kSent : kFailed);
    };
    http->JsonApi(url, std::string(), std::move(reply), session->GetAppContext(kAppServer), kRequestTimeoutSec);
}

// Common end of a started run, on the UI thread. The files go first, then busy_ is freed, and the
// caller's callback comes last.
void FeedbackReporter::Finish(int code) {
    // Nothing is removed through folders that are no longer this user's own.
    if (ClearCollection()) {
        ::unlink(uploadZip_.c_str());
        ::unlink(workZip_.c_str());
    }
    busy_ = false;
    VKLOG_INFO(kTag, "feedback report ended: %d", code);
    PopupTip::Show(std::string(code == kSent ? kSentTip : kFailedTip), kTipKind, kTipMs, owner_);
    // The callback is moved out before it runs, because it may call Start again, which is allowed
    // now that busy_ is false and stores a new done_. The explicit null is needed because a
    // moved-from std::function has an unspecified state.
    Done done = std::move(done_);
    done_ = nullptr;
    if (done) done(code, "");
}

std::string FeedbackReporter::CollectionFolder() { return base::GetCrashRptDir(); }

std::string FeedbackReporter::WorkZipPath() { return base::GetTempZipPath(); }

std::string FeedbackReporter::UploadZipPath(const std::string& version) { return base::GetVersionZipPath(version); }

std::string FeedbackReporter::ProgramFolder() {
    IApp* app = Get<IApp>();
    return app != nullptr ? WithSlash(app->GetAppDir()) : std::string();
}

// Runs on a pool thread and blocks it until the sender is done or the limit has passed. It works
// on its arguments and the file system, not on the members of the run. False means the private
// folders were refused and nothing was collected.
bool FeedbackReporter::CollectAndZip(const std::string& workZip, const std::string& programFolderArg,
                                     uint64_t limitMs) {
    // Initialising COM has no meaning here.
    const std::string folder = CollectionFolder();
    struct stat st {};
    // Looked up before the next line may create the folder; the answer only decides whether a
    // debugger line is written.
    const bool existed = ::lstat(folder.c_str(), &st) == 0;
    if (!base::EnsurePrivateCrashDir() || !base::MakePrivateFolder(folder)) {
        win::OutputDebugStringA(kFoldersRefused);
        return false;
    }
    if (!existed) win::OutputDebugStringA(kCreateDirOk);
    // The sender is given the whole folder, so files left from an earlier run would end up in this
    // archive.
    if (!base::ClearFolder(folder)) win::OutputDebugStringA(kDeleteDirFail);

    const std::string programFolder = WithSlash(programFolderArg);
    const std::string logFolder = programFolder + kLogSub;
    const std::string sdkFolder = logFolder + kSdkSub;
    win::OutputDebugStringA(kQuery);
    // Taken once, so both log folders are filtered by the same day even if midnight passes in
    // between.
    const std::string today = Today();
    std::map<std::string, std::string> copies;  // source -> name in the collection folder, run in source order
    for (const std::string& name : KeepToday(ListFiles(logFolder, kAnyName), kLogDate, today)) {
        copies[logFolder + name] = name;
    }
    for (const std::string& name : KeepToday(ListFiles(sdkFolder, kSdkLogs), kSdkLogDate, today)) {
        copies[sdkFolder + name] = name;
    }
    // The system information and the configuration are entered without a look at the disk; the
    // copy loop skips what is not there.
    copies[programFolder + kSystemInfo] = kSystemInfo;
    const std::string configPath = programFolder + kAppConfig;
    copies[configPath] = kAppConfigCopy;

    win::OutputDebugStringA(kCopy);
    for (const auto& [source, name] : copies) {
        if (!IsRegularFile(source)) continue;
        const std::string dest = folder + name;
        if (source == configPath) {
            // The copy leaves the machine: every secret setting is masked, and the raw file stays where it is.
            std::string text;
            // The masked text is written only after a successful read. If the read fails, the
            // configuration is left out of the archive; there is no fallback to a plain copy.
            if (base::ReadWholeFile(source, text).Ok()) base::WriteFileReplacing(dest, base::MaskConfigSecrets(text));
            continue;
        }
        base::CopyFileReplacing(source, dest);
    }

    win::OutputDebugStringA((folder + "\n").c_str());
    win::OutputDebugStringA((workZip + "\n").c_str());
    RunZipMode(programFolder + kSender, folder, workZip, limitMs);
    return true;
}

// Gives the bare names of the matching files directly in `folder`, sorted; subfolders are not
// entered.
std::vector<std::string> FeedbackReporter::ListFiles(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    if (folder.empty()) return names;
    std::error_code error;
    // The error_code forms keep the file system calls from throwing. An error from the file type
    // test below is overwritten by the next increment, so one odd entry is skipped and does not
    // end the listing.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // A link is listed as what it names; a link to a folder is no file.
        if (!it->is_regular_file(error)) continue;
        const std::string name = it->path().filename().string();
        if (base::WildcardMatch(pattern, name)) names.push_back(name);
    }
    // A folder that is missing or fails halfway gives an empty list, not a partial one.
    if (error) names.clear();
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

bool FeedbackReporter::ClearFolder(const std::string& folder) { return base::ClearFolder(folder); }

std::vector<std::string> FeedbackReporter::KeepToday(const std::vector<std::string>& names,
                                                     const std::string& expression, const std::string& today) {
    std::vector<std::string> kept;
    std::regex pattern;
    try {
        pattern = std::regex(expression, std::regex::ECMAScript);
    } catch (const std::regex_error&) {
        // An invalid expression keeps nothing instead of throwing into the collection.
        return kept;
    }
    for (const std::string& name : names) {
        std::smatch match;
        // Only the first match in the name counts, and its first group must equal `today`. The
        // size test covers an expression without a group.
        if (std::regex_search(name, match, pattern) && match.size() > 1 && match[1].str() == today) {
            kept.push_back(name);
        }
    }
    return kept;
}

std::string FeedbackReporter::Today() {
    // The wall clock is in milliseconds, while time_t on this platform counts seconds.
    const time_t seconds = static_cast<time_t>(win::WallMs() / 1000);
    struct tm local {};
    // The day is the local one. localtime_r fills the caller's struct, where localtime uses a
    // shared buffer that is unsafe on a pool thread.
    localtime_r(&seconds, &local);
    char text[16];
    // tm_year counts from 1900 and tm_mon from 0, so month 2 and day 5 end the text in "0305". The
    // zero padding keeps it at eight digits, as the log name patterns expect.
    snprintf(text, sizeof text, "%4d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

std::string FeedbackReporter::WindowsName(const WindowsVersion& v) {
    const bool workstation = v.workstation;
    // 6.3 and 10.0 are answered before the switch, which has no case for them; they get one name
    // whatever `workstation` says.
    if (v.major == 6 && v.minor == 3) return "Microsoft Windows 8.1";
    if (v.major == 10 && v.minor == 0) return "Microsoft Windows 10";
    switch (v.major) {
        case 4:
            if (v.minor == 0) return v.platformNt ? "Microsoft Windows NT 4.0" : "Microsoft Windows 95";
            if (v.minor == 10) return "Microsoft Windows 98";
            if (v.minor == 90) return "Microsoft Windows Me";
            return kUnknownName;
        case 5:
            if (v.minor == 0) return "Microsoft Windows 2000";
            if (v.minor == 1) return "Microsoft Windows XP";
            if (v.minor == 2) {
                // 5.2 covers both a 64-bit client and the 2003 servers, so both flags must hold
                // for the XP name.
                if (workstation && v.amd64) return "Microsoft Windows XP Professional x64 Edition";
                return v.serverR2 ? "Microsoft Windows Server 2003 R2" : "Microsoft Windows Server 2003";
            }
            return kUnknownName;
        case 6:
            if (v.minor == 0) return workstation ? "Microsoft Windows Vista" : "Microsoft Windows Server 2008";
            if (v.minor == 1) return workstation ? "Microsoft Windows 7" : "Microsoft Windows Server 2008 R2";
            if (v.minor == 2) return workstation ? "Microsoft Windows 8" : "Microsoft Windows Server 2012";
            return kUnknownName;
        default:
            return "未知操作系统";
    }
}

std::string FeedbackReporter::OsNameFrom(const std::string& osReleasePath) {
    std::ifstream in(osReleasePath);
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 tests only the start of the line, so a commented or indented entry
        // does not match.
        if (line.rfind(kPrettyName, 0) != 0) continue;
        const std::string value = OsReleaseValue(line.substr(std::char_traits<char>::length(kPrettyName)));
        // The first matching line decides. An empty value gives "PC", as does a file that is
        // missing or lacks the key.
        return value.empty() ? kUnknownName : value;
    }
    return kUnknownName;
}

std::string FeedbackReporter::OsName() {
    std::error_code error;
    // The second path is used only if the first file does not exist, not when it lacks a name.
    return OsNameFrom(fs::exists(kOsRelease, error) ? kOsRelease : kOsReleaseFallback);
}

std::string FeedbackReporter::ZipJob(const std::string& zipDir, const std::string& zipPath) {
    Json::Value job(Json::objectValue);
    job["zipDir"] = zipDir;
    job["zipFilePath"] = zipPath;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, job) + "\n";
}

std::vector<std::string> FeedbackReporter::ZipArguments(const std::string& senderPath, int readFd, int eventFd,
                                                        size_t jobBytes) {
    // The child inherits the descriptors under the same numbers, so plain numbers are enough to
    // find them. With read end 7, event 5 and a job of 60 bytes the options are "-frp:7", "-sw:5"
    // and "-js:60"; the job size includes the closing newline.
    return {senderPath, "-zip:1", "-frp:" + std::to_string(readFd), "-sw:" + std::to_string(eventFd),
            "-js:" + std::to_string(jobBytes)};
}

// Starts the sender, hands it the job through a pipe and waits for its event, its end or the time
// limit. NotStarted covers a failure at any point before the child runs. Every path closes the
// descriptors it opened.
FeedbackReporter::ZipRun FeedbackReporter::RunZipMode(const std::string& senderPath, const std::string& zipDir,
                                                      const std::string& zipPath, uint64_t limitMs) {
    const std::string job = ZipJob(zipDir, zipPath);
    const int event = win::CreateInheritableEvent();
    int readFd = -1;
    int writeFd = -1;
    if (event < 0 || !win::CreateInheritablePipe(&readFd, &writeFd)) {
        // The event may exist although the pipe failed, and would otherwise leak.
        if (event >= 0) win::CloseInheritableEvent(event);
        return ZipRun::NotStarted;
    }
    // The whole job goes in before the start: it is far below a pipe's buffer.
    const bool written = win::WritePipe(writeFd, job);
    // Closed before the child starts: this leaves no writer, so a reader meets the end of the data
    // after the job instead of waiting for more.
    win::ClosePipeEnd(writeFd);
    ZipRun result = ZipRun::NotStarted;
    if (written) {
        const std::vector<std::string> args = ZipArguments(senderPath, readFd, event, job.size());
        std::vector<char*> argv;
        // The pointers lead into `args`, which must stay alive and unchanged until the child has
        // been started.
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        // The exec family needs a null pointer as the end of the argument list.
        argv.push_back(nullptr);
        const int keep[] = {readFd, event};
        // Taken before the start, so the time spent starting the child counts towards the limit.
        const uint64_t deadline = win::NowMs() + limitMs;
        const pid_t child = win::StartChildSignalSafe(senderPath.c_str(), argv.data(), keep, 2);
        if (child > 0) {
            win::ChildWait wait = win::ChildWait::TimedOut;
            while (true) {
                wait = win::WaitChildOrEvent(child, event, kZipWaitSliceMs);
                // The limit is checked after each slice, so even a limit of 0 waits one slice.
                // With 50 ms, time-outs near 20 and 40 ms go on and the one near 60 ms ends the
                // wait. An event or an ended child leaves the loop at once.
                if (wait != win::ChildWait::TimedOut || win::NowMs() >= deadline) break;
            }
            switch (wait) {
                case win::ChildWait::EventSignalled:
                    result = ZipRun::Signalled;
                    // The sender may still be closing: reaped when it ends.
                    if (!win::ChildReaper::Instance().Reap(child)) ReapNow(child);
                    break;
                case win::ChildWait::ChildEnded:
                    result = ZipRun::Ended;
                    ReapNow(child);
                    break;
                default:
                    // Still this process's unreaped child, so its pid cannot name another process.
                    result = ZipRun::TimedOut;
                    ::kill(child, SIGKILL);
                    // A killed child still needs its exit status collected before its pid is
                    // released.
                    ReapNow(child);
                    break;
            }
        } else {
            win::OutputDebugStringA("faultpost did not start\n");
        }
    }
    // These are this process's own copies; a child that is still closing keeps the ones it
    // inherited.
    win::ClosePipeEnd(readFd);
    win::CloseInheritableEvent(event);
    return result;
}
