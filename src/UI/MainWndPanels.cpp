// The main window's operations of the live-list page, the chat, member and gift panels, the room toolbar, the status
// bar and the lecturer rows. Their behaviour is the work of those panels; until then each keeps the arguments it was
// last called with (SkeletonArgs) and answers empty.
#include <string>

#include "UI/MainWnd.h"

namespace {

// Turns each panel call into a name and one line of text and hands both to Skeleton, without
// touching a control. The Args overloads join whole numbers with commas and no spaces, and the
// longer forms build on the shorter ones. Flags arrive through the conversion from bool to int and
// so read as 1 or 0: SetTrialInfo(5, 100) yields "5,100" and SetRaiseHandState(true, false) yields
// "1,0". The order of the values is the order of the parameters, so changing a signature also
// changes the recorded text.
std::string Args(int a) { return std::to_string(a); }
std::string Args(int a, int b) { return std::to_string(a) + "," + std::to_string(b); }
std::string Args(int a, int b, int c) { return Args(a, b) + "," + std::to_string(c); }

}  // namespace

// ---- Live-list page ----
void MainWnd::EnterRoomById(const std::string& roomId) { Skeleton("EnterRoomById", roomId); }
// The empty string is also the answer for having no text, so callers need no special case.
std::string MainWnd::GetCurrentRoomListText() {
    Skeleton("GetCurrentRoomListText");
    return std::string();
}
void MainWnd::ShowEnterRoomLoading(bool show) { Skeleton("ShowEnterRoomLoading", Args(show)); }
// Only the room id is taken from the record, and a null record gives an empty string. The tile is
// ignored, so no link between record and tile is set up.
void MainWnd::FillLiveTile(LiveRoomViewData2* record, toolkit::SWindow*) {
    Skeleton("FillLiveTile", record ? record->roomId : std::string());
}
// A null record is accepted and noted as an empty id, the same text as a record whose id is empty.
void MainWnd::OnLiveListItemClick(LiveRoomViewData2* record) {
    Skeleton("OnLiveListItemClick", record ? record->roomId : std::string());
}

// ---- Chat and member panels ----
void MainWnd::OnBtnSend() { Skeleton("OnBtnSend"); }
void MainWnd::ResetMembers() { Skeleton("ResetMembers"); }
void MainWnd::LoadMoreMembers() { Skeleton("LoadMoreMembers"); }
void MainWnd::SearchMember() { Skeleton("SearchMember"); }
void MainWnd::ResetMemberSearch() { Skeleton("ResetMemberSearch"); }

// ---- Room toolbar, status bar and lecturers ----
void MainWnd::ResetStatusBar() { Skeleton("ResetStatusBar"); }
void MainWnd::SetNetworkLatency(int ms) { Skeleton("SetNetworkLatency", Args(ms)); }
void MainWnd::SetUploadSpeed(int kbps) { Skeleton("SetUploadSpeed", Args(kbps)); }
void MainWnd::SetCpuUsage(int percent) { Skeleton("SetCpuUsage", Args(percent)); }
void MainWnd::ShowTrialBar(bool show) { Skeleton("ShowTrialBar", Args(show)); }
void MainWnd::SetTrialInfo(int freeMinutes, int points) { Skeleton("SetTrialInfo", Args(freeMinutes, points)); }
void MainWnd::ShowGoldBox(bool show) { Skeleton("ShowGoldBox", Args(show)); }
void MainWnd::SetGoldBoxImage(int boxType) { Skeleton("SetGoldBoxImage", Args(boxType)); }
void MainWnd::SetGoldBoxCountdown(int seconds) { Skeleton("SetGoldBoxCountdown", Args(seconds)); }
void MainWnd::SetRaiseHandState(bool enabled, bool raised) { Skeleton("SetRaiseHandState", Args(enabled, raised)); }
void MainWnd::ShowRaiseHandRedDot(bool show, bool tip) { Skeleton("ShowRaiseHandRedDot", Args(show, tip)); }
// The text goes in as it is and may hold commas itself, so the flag is whatever follows the last
// comma.
void MainWnd::ShowRaiseHandTip(const std::string& text, bool warning) {
    Skeleton("ShowRaiseHandTip", text + "," + Args(warning));
}
// Same layout as the raise-hand tip: the text first, then 1 for a warning or 0 for none.
void MainWnd::ShowSignInTip(const std::string& text, bool warning) {
    Skeleton("ShowSignInTip", text + "," + Args(warning));
}
void MainWnd::OnRoomEntered() { Skeleton("OnRoomEntered"); }
void MainWnd::EnableStreamQualityButton(bool enable) { Skeleton("EnableStreamQualityButton", Args(enable)); }
void MainWnd::SetStreamQualityParams(int offered, int inUse) {
    Skeleton("SetStreamQualityParams", Args(offered, inUse));
}
void MainWnd::SetShareScreenActive(bool active) { Skeleton("SetShareScreenActive", Args(active)); }
void MainWnd::SetShareMediaActive(bool active) { Skeleton("SetShareMediaActive", Args(active)); }
void MainWnd::EnableCoursewareButton(bool enable) { Skeleton("EnableCoursewareButton", Args(enable)); }
// Three numbers in the order page, presented page, count: page 2 of 5 with nothing presented,
// passed as -1, reads "2,-1,5".
void MainWnd::UpdateDocPageButtons(int page, int presentedPage, int count) {
    Skeleton("UpdateDocPageButtons", Args(page, presentedPage, count));
}
void MainWnd::StartDurationTimer() { Skeleton("StartDurationTimer"); }
void MainWnd::StopDurationTimer() { Skeleton("StopDurationTimer"); }
void MainWnd::ResetDuration() { Skeleton("ResetDuration"); }
void MainWnd::OnGroupDiscussStatus(int status) { Skeleton("OnGroupDiscussStatus", Args(status)); }
void MainWnd::SetDiscussTitle(int groups, int members) { Skeleton("SetDiscussTitle", Args(groups, members)); }
void MainWnd::SetGroupSpeakingCount(int n) { Skeleton("SetGroupSpeakingCount", Args(n)); }
void MainWnd::ShowSpeechButton(bool show) { Skeleton("ShowSpeechButton", Args(show)); }
void MainWnd::SetSpeechCount(int n) { Skeleton("SetSpeechCount", Args(n)); }
void MainWnd::ShowGuestMiscBar(bool show) { Skeleton("ShowGuestMiscBar", Args(show)); }
void MainWnd::ShowVolumeControl(bool show) { Skeleton("ShowVolumeControl", Args(show)); }
void MainWnd::ShowAudioAnchorOnLive(bool show) { Skeleton("ShowAudioAnchorOnLive", Args(show)); }
// The user id comes before the status, separated by one comma.
void MainWnd::SetLecturerState(const std::string& userId, int status) {
    Skeleton("SetLecturerState", userId + "," + Args(status));
}
// Only whether a record was given is noted, never its contents, so the pointer is not dereferenced
// or kept. A call with a record and action 0 reads "record,0", and one without a record reads
// "null,0".
void MainWnd::UpdateLecturerList(SPswLiveUserInfo* record, int action) {
    Skeleton("UpdateLecturerList", std::string(record ? "record" : "null") + "," + Args(action));
}
