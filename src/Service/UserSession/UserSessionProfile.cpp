// The user session's profile and side queries: person detail, real-name status, green-screen backgrounds,
// interactive sentences, anchor and bankrupt checks, verification codes, app lists and the task report.
#include <json/value.h>

#include <algorithm>

#include "Service/App/IApp.h"
#include "Service/Http/IHttpClient.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/DomainInfo.h"
#include "Service/UserSession/GreenScreenInfo.h"
#include "Service/UserSession/QueryPersonInfoResp.h"
#include "Service/UserSession/ReplyRead.h"
#include "Service/UserSession/SpecialWords.h"
#include "Service/UserSession/UserSession.h"
#include "Util/Log.h"
#include "Util/RSAEncrypt.h"
#include "base/StrUtil.h"
#include "base/Url.h"
#include "base/WhenAllTask.h"

namespace {

constexpr const char* kPathGreenScreens = "/learn/app/clientapi/live/screen/list.do";
constexpr const char* kPathPersonDetail = "/learn/app/personDetail.do";
constexpr const char* kPathAppAndCompany = "/learn-login/loginAppAndCompany.do";
constexpr const char* kPathSendVerCode = "/learn-login/clientapi/user/sendVerCode.do";
constexpr const char* kPathAppIdsWithVerCode = "/learn-login/clientapi/user/queryUserAppIdsWithVerCode.do";
constexpr const char* kPathFinishTask = "/learn/app/clientapi/live/pet/upFinishTask.do";
constexpr const char* kPathIsAnchor = "/learn/app/clientapi/live/bank/isAnchor.do";
constexpr const char* kPathIsBankrupt = "/learn/app/clientapi/live/bank/checkIsBankrupt.do";
constexpr const char* kPathSentences = "/learn/app/clientapi/live/signin/getInteractiveSentence.do";
constexpr const char* kPathRealNameStatus = "/learn/app/clientapi/user/verify/getUserRealNameVerifyStatus.do";

constexpr const char* kKeyBody = "body";
constexpr const char* kKeyScreenList = "screenList";
constexpr const char* kKeyPlatform = "platForm";
constexpr const char* kKeyScreenId = "screenId";
constexpr const char* kKeyScreenName = "screenName";
constexpr const char* kKeyPcPath = "pcPath";
constexpr const char* kKeyThumbPath = "thumbPath";
constexpr const char* kKeySortId = "sortId";
constexpr const char* kKeyUserName = "userName";
constexpr const char* kKeyUserImg = "userImg";
constexpr const char* kKeyAllFullPath = "allFullPath";
constexpr const char* kKeyAllFullPathCn = "allFullPathCn";
constexpr const char* kKeyVerifyStatus = "verifyStatus";
constexpr const char* kKeyBodyCode = "bodyCode";
constexpr const char* kKeyBodyMsg = "bodyMsg";
constexpr const char* kKeyUserAppArr = "userAppArr";
constexpr const char* kKeyAppId = "appId";
constexpr const char* kKeyAppName = "appName";
constexpr const char* kKeyIsPlugin = "isPlugin";
constexpr const char* kKeyReturnCode = "returnCode";
constexpr const char* kKeyMessage = "message";
constexpr const char* kKeyIsAnchor = "isAnchor";
constexpr const char* kKeyIsBankrupt = "isBankrupt";
constexpr const char* kKeyGreeting = "greeting";
constexpr const char* kKeyId = "id";
constexpr const char* kKeySentence = "sentence";
constexpr const char* kKeyInteractiveType = "interactiveType";
constexpr const char* kKeyStatus = "status";
constexpr const char* kKeyMsg = "msg";

constexpr const char* kBuiltInScreenName = "原图";
constexpr const char* kBuiltInThumb = "soui/image/setting.green.screen.thumb.default.png";
constexpr const char* kTextOk = "ok";
constexpr const char* kLogNoCipher = "request not sent: a field could not be encrypted";
constexpr const char* kLogRetry = "%s failed, code:%d; retry in 1000 ms";

constexpr int kTimeoutSec = 15;
constexpr int kRetryMs = 1000;
constexpr int kGreenScreenRetries = 3;
constexpr int kGreenScreenPlatform = 2;

}  // namespace

std::vector<GreenScreenInfo*>& UserSession::GetGreenScreenList() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    std::stable_sort(greenScreens_.begin(), greenScreens_.end(),
                     [](const GreenScreenInfo* a, const GreenScreenInfo* b) { return a->sortId < b->sortId; });
    return greenScreens_;
}

void UserSession::RetryLater(uint64_t generation, std::function<void()> task) {
    if (timer_ == nullptr) return;
    base::WeakToken::Ref alive = alive_.Token();
    timer_->SetOnceTimer(kRetryMs, [this, alive, generation, task = std::move(task)](uint64_t) {
        // A retry serves one login: once it has ended (logout, a new login) the retry calls nobody.
        if (!alive.IsValid() || generation != loginGeneration_) return;
        task();
    });
}

// --- Person detail and real-name status.

CancelTokenPtr UserSession::QueryPersonInfo(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (http_ == nullptr) {
        if (done) done(1, std::string());
        return nullptr;
    }
    const std::string userId = user_.userId;
    base::Url url = base::Url::FromPath(kPathPersonDetail);
    url.AddParam({"searchedUserId", userId, true});
    base::WeakToken::Ref alive = alive_.Token();
    auto reply = [this, alive, userId, done = std::move(done)](int code, Json::Value& value) {
        if (!alive.IsValid()) return;
        if (code != 0) {
            if (done) done(code, std::string());
            return;
        }
        const Json::Value& body = ReplyRead::Member(value, kKeyBody);
        QueryPersonInfoResp resp;
        resp.info.id = userId;
        resp.info.userName = ReplyRead::Text(body, kKeyUserName);
        resp.info.userImg = ReplyRead::Text(body, kKeyUserImg);
        resp.info.allFullPath = ReplyRead::Text(body, kKeyAllFullPath);
        resp.info.allFullPathCn = ReplyRead::Text(body, kKeyAllFullPathCn);
        resp.info.verifyStatus = ReplyRead::Int(body, kKeyVerifyStatus);
        person_ = resp.info;
        if (done) done(0, std::string());
    };
    return http_->JsonApiPost(url, std::string(), std::move(reply), &appContext_, kTimeoutSec, IHttpClient::kBodyForm);
}

void UserSession::getUserRealNameVerifyStatus(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (http_ == nullptr) {
        if (done) done(1, std::string());
        return;
    }
    base::WeakToken::Ref alive = alive_.Token();
    auto reply = [this, alive, done = std::move(done)](int code, Json::Value& value) {
        if (!alive.IsValid()) return;
        if (code != 0) {
            if (done) done(code, MappedText(code, value));
            return;
        }
        const Json::Value& body = ReplyRead::Member(value, kKeyBody);
        person_.verifyStatus = ReplyRead::Int(body, kKeyStatus);
        if (done) done(0, ReplyRead::Text(body, kKeyMsg));
    };
    http_->JsonApi(base::Url::FromPath(kPathRealNameStatus), std::string(), std::move(reply), &appContext_,
                   kTimeoutSec);
}

// --- App lists, verification code, task report.

void UserSession::ReadDomainReply(int code, Json::Value& value, const DomainListCallback& done) {
    if (!done) return;
    const std::vector<DomainInfo*> none;
    if (code != 0) {
        done(code, std::string(), none);
        return;
    }
    const Json::Value& body = ReplyRead::Member(value, kKeyBody);
    const std::string bodyCode = ReplyRead::Text(body, kKeyBodyCode);
    if (bodyCode == "4") {
        done(5, ReplyRead::Text(body, kKeyBodyMsg), none);
        return;
    }
    if (bodyCode == "1") {
        done(4, ReplyRead::Text(body, kKeyBodyMsg), none);
        return;
    }
    std::vector<DomainInfo*> apps;
    const Json::Value& list = ReplyRead::Member(body, kKeyUserAppArr);
    if (list.isArray()) {
        for (const Json::Value& element : list) {
            auto* app = new DomainInfo;
            app->appId = ReplyRead::Text(element, kKeyAppId);
            app->appName = ReplyRead::Text(element, kKeyAppName);
            app->isPlugin = ReplyRead::Int(element, kKeyIsPlugin) == 1;
            apps.push_back(app);
        }
    }
    done(0, std::string(), apps);
    for (DomainInfo* app : apps) app->Release();
}

void UserSession::loginAppAndCompany(const std::string& userName, const std::string& password,
                                     DomainListCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    const std::string nameCipher = RSAEncrypt(base::ToUpperAscii(userName));
    const std::string passwordCipher = RSAEncrypt(password);
    if (nameCipher.empty() || passwordCipher.empty() || http_ == nullptr) {
        VKLOG_ERROR("", "%s", kLogNoCipher);
        if (done) done(1, std::string(), {});
        return;
    }
    base::Url url = base::Url::FromPath(kPathAppAndCompany);
    url.AddParam({"userName", nameCipher, true});
    url.AddParam({"password", passwordCipher, true});
    url.AddParam({"v", "2"});
    http_->JsonApiPost(
        url, std::string(),
        [done = std::move(done)](int code, Json::Value& value) { ReadDomainReply(code, value, done); }, &loginContext_,
        kTimeoutSec, IHttpClient::kBodyForm);
}

void UserSession::queryUserAppIdsWithVerCode(const std::string& userName, const std::string& verCode,
                                             DomainListCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    const std::string nameCipher = RSAEncrypt(userName);
    const std::string codeCipher = RSAEncrypt(verCode);
    if (nameCipher.empty() || codeCipher.empty() || http_ == nullptr) {
        VKLOG_ERROR("", "%s", kLogNoCipher);
        if (done) done(1, std::string(), {});
        return;
    }
    base::Url url = base::Url::FromPath(kPathAppIdsWithVerCode);
    url.AddParam({"userName", nameCipher, true});
    url.AddParam({"verCode", codeCipher, true});
    url.AddParam({"v", "2"});
    http_->JsonApiPost(
        url, std::string(),
        [done = std::move(done)](int code, Json::Value& value) { ReadDomainReply(code, value, done); }, &loginContext_,
        kTimeoutSec, IHttpClient::kBodyForm);
}

void UserSession::sendVerCode(const std::string& mobilePhone, const std::string& /*ignored*/,
                              const std::string& deviceId, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    const std::string cipher = RSAEncrypt(mobilePhone + deviceId);
    if (cipher.empty() || http_ == nullptr) {
        VKLOG_ERROR("", "%s", kLogNoCipher);
        if (done) done(1, std::string());
        return;
    }
    base::Url url = base::Url::FromPath(kPathSendVerCode);
    url.AddParam({"mobilePhone", mobilePhone, true});
    url.AddParam({"requestType", "2"});
    url.AddParam({"deviceId", deviceId, true});
    url.AddParam({"encryptCode", cipher, true});
    url.AddParam({"v", "2"});
    auto reply = [done = std::move(done)](int code, Json::Value& value) {
        if (!done) return;
        if (code != 0) {
            done(code, MappedText(code, value));
            return;
        }
        if (ReplyRead::Int(value, kKeyReturnCode) < 0) {
            done(1, ReplyRead::Text(value, kKeyMessage));
            return;
        }
        done(0, kTextOk);
    };
    http_->JsonApiPost(url, std::string(), std::move(reply), &appContext_, kTimeoutSec, IHttpClient::kBodyForm);
}

void UserSession::upFinishTask(ReplyCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (http_ == nullptr) return;
    base::Url url = base::Url::FromPath(kPathFinishTask);
    url.AddParam({"taskCode", "4"});
    auto reply = [done = std::move(done)](int code, Json::Value& value) {
        if (done) done(code, value);
    };
    http_->JsonApiPost(url, std::string(), std::move(reply), &appContext_, kTimeoutSec, IHttpClient::kBodyForm);
}

// --- Anchor and bankrupt checks, interactive sentences.

void UserSession::IsAnchor(CheckCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    RunCheck(kPathIsAnchor, kKeyIsAnchor, false, std::move(done), loginGeneration_);
}

void UserSession::CheckIsBankrupt(CheckCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    RunCheck(kPathIsBankrupt, kKeyIsBankrupt, true, std::move(done), loginGeneration_);
}

void UserSession::RunCheck(const char* path, const char* key, bool keepBankrupt, CheckCallback done,
                           uint64_t generation) {
    if (http_ == nullptr) return;
    base::WeakToken::Ref alive = alive_.Token();
    auto reply = [this, alive, path, key, keepBankrupt, done, generation](int code, Json::Value& value) {
        if (!alive.IsValid() || generation != loginGeneration_) return;
        if (code != 0) {
            VKLOG_ERROR("", kLogRetry, path, code);
            RetryLater(generation, [this, path, key, keepBankrupt, done, generation] {
                RunCheck(path, key, keepBankrupt, done, generation);
            });
            return;
        }
        const bool answer = ReplyRead::Int(ReplyRead::Member(value, kKeyBody), key) == 1;
        if (keepBankrupt) bankrupt_ = answer;
        if (done) done(0, std::string(), answer);
    };
    http_->JsonApi(base::Url::FromPath(path), std::string(), std::move(reply), &appContext_, kTimeoutSec);
}

void UserSession::QueryInteractiveSentence() { RunSentenceQuery(loginGeneration_); }

void UserSession::RunSentenceQuery(uint64_t generation) {
    if (http_ == nullptr) return;
    base::WeakToken::Ref alive = alive_.Token();
    auto reply = [this, alive, generation](int code, Json::Value& value) {
        if (!alive.IsValid() || generation != loginGeneration_) return;
        if (code != 0) {
            VKLOG_ERROR("", kLogRetry, kPathSentences, code);
            RetryLater(generation, [this, generation] { RunSentenceQuery(generation); });
            return;
        }
        std::vector<SpecialWords*> fresh;
        const Json::Value& list = ReplyRead::Member(ReplyRead::Member(value, kKeyBody), kKeyGreeting);
        if (list.isArray()) {
            for (const Json::Value& element : list) {
                auto* words = new SpecialWords;
                words->id = ReplyRead::Text(element, kKeyId);
                words->sentence = ReplyRead::Text(element, kKeySentence);
                words->interactiveType = ReplyRead::Int(element, kKeyInteractiveType);
                fresh.push_back(words);
            }
        }
        sentences_.swap(fresh);
        for (SpecialWords* old : fresh) base::SafeRelease(old);
    };
    http_->JsonApi(base::Url::FromPath(kPathSentences), std::string(), std::move(reply), &appContext_, kTimeoutSec);
}

// --- Green-screen backgrounds.

void UserSession::QueryGreenScreenList() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // The entries are out of the list while an attempt fetches thumbnails: a second attempt now would merge
    // against a partial list and add its entries twice.
    if (greenScreenBusy_) {
        greenScreenQueued_ = true;
        return;
    }
    RunGreenScreenAttempt(kGreenScreenRetries, loginGeneration_, ++greenScreenRun_);
}

void UserSession::RunGreenScreenAttempt(int retriesLeft, uint64_t generation, uint64_t run) {
    if (http_ == nullptr || run != greenScreenRun_ || greenScreenBusy_) return;
    greenScreenBusy_ = true;
    base::Url url = base::Url::FromPath(kPathGreenScreens);
    url.AddParam({"platForm", "2"});
    base::WeakToken::Ref alive = alive_.Token();
    auto reply = [this, alive, retriesLeft, generation, run](int code, Json::Value& value) {
        if (!alive.IsValid()) return;
        if (code != 0 || generation != loginGeneration_) {
            // A failed list leaves the user's list (and selection) as it is.
            EndGreenScreenAttempt(code != 0 ? code : 1, retriesLeft, generation, run);
            return;
        }
        std::vector<GreenScreenInfo*> fresh;
        auto* builtIn = new GreenScreenInfo;
        builtIn->screenName = kBuiltInScreenName;
        builtIn->downloaded = true;
        builtIn->progress = 100;
        builtIn->selected = true;
        builtIn->localThumb = (app_ ? app_->GetUiResDir() : std::string()) + kBuiltInThumb;
        fresh.push_back(builtIn);
        const Json::Value& list = ReplyRead::Member(ReplyRead::Member(value, kKeyBody), kKeyScreenList);
        if (list.isArray()) {
            for (const Json::Value& element : list) {
                if (ReplyRead::Int(element, kKeyPlatform) != kGreenScreenPlatform) continue;
                auto* entry = new GreenScreenInfo;
                entry->screenId = ReplyRead::Text(element, kKeyScreenId);
                entry->screenName = ReplyRead::Text(element, kKeyScreenName);
                entry->pcPath = ReplyRead::Text(element, kKeyPcPath);
                entry->thumbPath = ReplyRead::Text(element, kKeyThumbPath);
                entry->localPath = GreenScreenLocalPath(entry->pcPath);
                entry->downloaded = !entry->localPath.empty();
                entry->progress = entry->downloaded ? 100 : 0;
                entry->sortId = ReplyRead::Int(element, kKeySortId);
                fresh.push_back(entry);
            }
        }
        MergeGreenScreens(fresh);
        for (GreenScreenInfo* entry : fresh) entry->Release();
        FetchThumbnails(retriesLeft, generation, run);
    };
    // A request that cannot start has already ended the attempt through its completion.
    http_->JsonApiPost(url, std::string(), std::move(reply), &appContext_, kTimeoutSec, IHttpClient::kBodyForm);
}

void UserSession::MergeGreenScreens(const std::vector<GreenScreenInfo*>& fresh) {
    auto inList = [](const std::vector<GreenScreenInfo*>& list, const std::string& id) {
        return std::any_of(list.begin(), list.end(), [&](const GreenScreenInfo* e) { return e->screenId == id; });
    };
    for (auto it = greenScreens_.begin(); it != greenScreens_.end();) {
        if (inList(fresh, (*it)->screenId)) {
            ++it;
            continue;
        }
        (*it)->Release();
        it = greenScreens_.erase(it);
        greenScreenChanged_ = true;
    }
    for (GreenScreenInfo* entry : fresh) {
        if (inList(greenScreens_, entry->screenId)) continue;  // a matching entry keeps its own fields
        entry->AddRef();
        greenScreens_.push_back(entry);
        greenScreenChanged_ = true;
    }
    const bool anySelected =
        std::any_of(greenScreens_.begin(), greenScreens_.end(), [](const GreenScreenInfo* e) { return e->selected; });
    if (anySelected) return;
    for (GreenScreenInfo* entry : greenScreens_) {
        if (!entry->screenId.empty()) continue;
        entry->selected = true;
        break;
    }
}

void UserSession::FetchThumbnails(int retriesLeft, uint64_t generation, uint64_t run) {
    std::vector<GreenScreenInfo*> taken;
    taken.swap(greenScreens_);
    base::WeakToken::Ref alive = alive_.Token();
    auto all = WhenAllTask::Create(static_cast<int>(taken.size()),
                                   [this, alive, retriesLeft, generation, run](int code, std::string) {
                                       if (!alive.IsValid()) return;
                                       EndGreenScreenAttempt(code, retriesLeft, generation, run);
                                   });
    for (GreenScreenInfo* entry : taken) {
        if (entry->screenId.empty()) {
            greenScreens_.push_back(entry);
            all->AddResult(0);
            continue;
        }
        DownloadThumbnail(entry->thumbPath, [this, alive, entry, all](int code, std::string localPath) {
            if (!alive.IsValid()) {
                entry->Release();
                all->AddResult(code);
                return;
            }
            if (code == 0) {
                entry->localThumb = localPath;
                greenScreens_.push_back(entry);
            } else {
                entry->Release();
            }
            all->AddResult(code);
        });
    }
}

void UserSession::EndGreenScreenAttempt(int code, int retriesLeft, uint64_t generation, uint64_t run) {
    greenScreenBusy_ = false;
    if (greenScreenQueued_) {
        greenScreenQueued_ = false;
        QueryGreenScreenList();
        return;
    }
    if (generation != loginGeneration_ || run != greenScreenRun_) return;
    if (code != 0) {
        if (retriesLeft <= 0) return;
        VKLOG_ERROR("", kLogRetry, kPathGreenScreens, code);
        RetryLater(generation,
                   [this, retriesLeft, generation, run] { RunGreenScreenAttempt(retriesLeft - 1, generation, run); });
        return;
    }
    if (!greenScreenChanged_) return;
    greenScreenChanged_ = false;
    GreenScreenChangedEvent.Fire();
}
