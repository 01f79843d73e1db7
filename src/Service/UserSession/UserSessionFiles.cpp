// The user session's use of the server-file caches: green-screen files and thumbnails, and the avatar.
#include <filesystem>
#include <system_error>

#include "Service/App/IApp.h"
#include "Service/ServerFile/IFileCache.h"
#include "Service/ServerFile/IServerFile.h"
#include "Service/UserSession/UserSession.h"
#include "Util/FileUtil.h"
#include "Util/Log.h"
#include "base/PathSanitizer.h"
#include "base/Url.h"

namespace {

constexpr const char* kCategoryScreen = "green.screen.list";
constexpr const char* kCategoryThumb = "green.screen.thumb";
constexpr const char* kAvatarFolder = "avatar_png/";
constexpr const char* kAvatarSuffix = ".png";
constexpr int kAvatarFullSize = 0;
constexpr const char* kLogNoCache = "file cache missing";
constexpr const char* kLogAvatarName = "avatar copy skipped: unusable account name %s";
constexpr const char* kLogAvatarCopy = "avatar copy failed: %s";

}  // namespace

// The folder names are joined as plain text, so documentDir has to end with a separator. For
// account "anna" the file name is "anna.png"; an empty result means the name was refused, and
// callers must test for it.
std::string IUserSession::AvatarCopyPath(const std::string& documentDir, const std::string& account) {
    // One file directly in the folder: an account with a separator in it names no avatar.
    return base::PathSanitizer::JoinFileName(documentDir + kAvatarFolder, account + kAvatarSuffix);
}

// Empty text stands for "no local path", given when the caches are missing or the record has no
// path.
std::string UserSession::GreenScreenLocalPath(const std::string& pcPath) {
    IServerFile* cache = fileCache_ ? fileCache_->GetGlobalCache() : nullptr;
    if (cache == nullptr || pcPath.empty()) return std::string();
    return cache->GetLocalPath(kCategoryScreen, base::Url(pcPath));
}

void UserSession::DownloadThumbnail(const std::string& thumbPath, std::function<void(int, std::string)> done) {
    IServerFile* cache = fileCache_ ? fileCache_->GetUserCache() : nullptr;
    if (cache == nullptr) {
        VKLOG_ERROR("", "%s", kLogNoCache);
        if (done) done(1, std::string());
        return;
    }
    // The callback captures only done and not the session, so it needs no token test here; a
    // completion that uses the session must guard itself.
    cache->DownloadFile(
        kCategoryThumb, base::Url(thumbPath),
        [done = std::move(done)](int code, std::string, SvrFile* record) {
            if (!done) return;
            // Turning a missing record into code 1 first is what allows the next line to read the
            // record whenever the code is 0.
            if (code == 0 && record == nullptr) code = 1;
            done(code, code == 0 ? record->GetLocalPath() : std::string());
        },
        IServerFile::ProgressFunc());
}

void UserSession::DownloadAvatar(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    IServerFile* cache = fileCache_ ? fileCache_->GetUserCache() : nullptr;
    if (cache == nullptr) {
        VKLOG_ERROR("", "%s", kLogNoCache);
        if (done) done(1, std::string());
        return;
    }
    // The reply handler uses session members, so it tests this token first. Once the session is
    // gone the reply is dropped and done is not called.
    base::WeakToken::Ref alive = alive_.Token();
    cache->GetAvatar(kAvatarFullSize, base::Url(person_.userImg),
                     [this, alive, done = std::move(done)](int code, std::string text, SvrFile* record) {
                         if (!alive.IsValid()) return;
                         if (code == 0 && record != nullptr) {
                             const std::string docs = app_ ? app_->GetDocumentDir() : std::string();
                             const std::string folder = docs + kAvatarFolder;
                             // copy_file does not create folders, so this one must exist before
                             // the copy.
                             FileUtil::MakesureDirExist(folder);
                             const std::string copy = AvatarCopyPath(docs, user_.account);
                             if (copy.empty()) {
                                 VKLOG_ERROR("", kLogAvatarName, user_.account.c_str());
                             } else {
                                 // With an error_code the copy reports file system failures here
                                 // instead of throwing out of the cache's callback. A failed copy
                                 // is only logged, and done still gets the download's own code.
                                 std::error_code error;
                                 // Overwriting is needed because the name depends only on the
                                 // account: a later download for the same account would otherwise
                                 // fail on the existing file.
                                 std::filesystem::copy_file(record->GetLocalPath(), copy,
                                                            std::filesystem::copy_options::overwrite_existing, error);
                                 if (error) VKLOG_ERROR("", kLogAvatarCopy, error.message().c_str());
                             }
                             // Points at the cache's file, not at the copy, so the profile has its
                             // avatar even when the copy was skipped or failed.
                             person_.localAvatar = record->GetLocalPath();
                         }
                         if (done) done(code, text);
                     });
}
