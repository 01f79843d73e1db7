#include "Manager/LiveAnswerManager.h"

#include "Util/Log.h"

namespace {
constexpr const char* kTag = "LiveAnswerManager";
}  // namespace

void LiveAnswerManager::StartLiveAnswer() { VKLOG_INFO(kTag, "StartLiveAnswer: not handled yet"); }

void LiveAnswerManager::BindMainWnd(MainWnd* wnd) {
    VKLOG_INFO(kTag, "BindMainWnd");
    mainWnd_ = wnd;
}

void LiveAnswerManager::LoadLiveAnswerInfo(const std::string& roomId) {
    VKLOG_INFO(kTag, "LoadLiveAnswerInfo: %s", roomId.c_str());
    loadedRoom_ = roomId;
}

void LiveAnswerManager::ResumeLiveAnswer(const std::string& roomId) {
    VKLOG_INFO(kTag, "ResumeLiveAnswer: %s", roomId.c_str());
    resumedRoom_ = roomId;
}
