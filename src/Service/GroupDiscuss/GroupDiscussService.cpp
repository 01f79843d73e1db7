// The group-discussion module: discussion requests, the count-down and the discussion's events.
#include "Service/GroupDiscuss/GroupDiscussService.h"

void GroupDiscussService::Load() { VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_); }

void GroupDiscussService::UnLoad() { VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_); }

void GroupDiscussService::CreateDiscuss(std::string, int, int, int, ResultCallback) {}

void GroupDiscussService::GetDiscussList(std::string, GroupListCallback) {}

void GroupDiscussService::FinishDiscuss(std::string, ResultCallback) {}

void GroupDiscussService::SaveNote(std::string, std::string, std::string, std::string, std::vector<std::string>,
                                   std::string, std::string, ResultCallback) {}

void GroupDiscussService::GetNoteSimpleList(std::string, NoteOverviewCallback) {}

void GroupDiscussService::GetNoteDetail(std::string, std::string, int, int, NoteDetailCallback) {}

void GroupDiscussService::ApplySpeak(std::string, std::string, ResultCallback) {}

void GroupDiscussService::ApproveSpeak(std::string, std::string, std::string, std::string, ResultCallback) {}

void GroupDiscussService::GetSpeakList(std::string, int, int, SpeakListCallback) {}

void GroupDiscussService::FinishSingleSpeak(std::string, std::string, ResultCallback) {}

void GroupDiscussService::FinishSpeak(std::string, ResultCallback) {}

void GroupDiscussService::GetConfiguration(ConfigurationCallback) {}

void GroupDiscussService::GetStatus(StatusCallback) {}

void GroupDiscussService::UploadPublicImage(std::string, std::string, UploadCallback) {}

void GroupDiscussService::SyncMyGroup(std::string, GroupListCallback) {}

void GroupDiscussService::StartCountdown() {}

void GroupDiscussService::StopCountdown() {}

std::string GroupDiscussService::NoteToHtml(const Im::MsgContent&) { return {}; }

void GroupDiscussService::HtmlToNote(Im::MsgContent&, const NotepadDetailInfo&) {}
