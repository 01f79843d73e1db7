#include "Manager/GroupManager.h"

#include "Util/Log.h"

namespace {
constexpr const char* kTag = "GroupManager";
}  // namespace

void GroupManager::NotHandled(const char* name) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    VKLOG_INFO(kTag, "GroupManager::%s: not handled yet", name);
    calls_.emplace_back(name);
}

void GroupManager::LeaveLiveForGroup(std::function<void(int, const std::string&)> done) {
    NotHandled("LeaveLiveForGroup");
    if (done) done(1, "");
}

void GroupManager::OpenViewerCtrlWnd() { NotHandled("OpenViewerCtrlWnd"); }

void GroupManager::OpenAnchorCtrlWnd() { NotHandled("OpenAnchorCtrlWnd"); }

void GroupManager::StartSpeechWithLookback() { NotHandled("StartSpeechWithLookback"); }

void GroupManager::StartSpeech() { NotHandled("StartSpeech"); }

void GroupManager::CloseSpeech() { NotHandled("CloseSpeech"); }
