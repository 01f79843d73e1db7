// The live room the user is in, as the platform's room detail gives it, with what the service and the controller
// keep of the room besides: its members, applications, stage, prepare check, seats, discussion and the exam and
// questionnaire lists. Counted (RefObj): made with one reference; the service keeps one while the room is current.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Service/ChatRoom/PreparePlayUser.h"
#include "Service/ChatRoom/VideoShowSeq.h"
#include "base/RefObj.h"

class AnchorQue;
class BaseExam;
class TeamStructInfo;
class ViewerQue;
class ViewerSpeechInfo;

class ChatRoomDetail : public base::RefObj {
public:
    ChatRoomDetail() = default;
    ChatRoomDetail(const ChatRoomDetail&) = delete;
    ChatRoomDetail& operator=(const ChatRoomDetail&) = delete;
    ~ChatRoomDetail() override;

    // Replaces a counted list: releases the entries held, keeps a reference to each new one.
    void SetAnchorQuestionnaires(const std::vector<AnchorQue*>& list);
    void SetViewerQuestionnaires(const std::vector<ViewerQue*>& list);
    void SetAnchorExams(const std::vector<BaseExam*>& list);
    void SetViewerExams(const std::vector<BaseExam*>& list);
    void SetViewerSpeeches(const std::vector<ViewerSpeechInfo*>& list);
    // Drops every team and the own team.
    void ClearTeams();
    // Makes `team` (or none) the own team, holding a reference to it.
    void SetCurTeam(TeamStructInfo* team);

    std::string roomId;
    std::string roomName;
    std::string userRemark;
    std::string userTag;
    std::string roomPic;
    std::string guid;  // new at each parse: names this stay in the room for the duration reports
    int liveMode = 0;  // 0 video, 1 sound only
    int viewReportInterval = 0;
    int anchorReportInterval = 0;
    std::string anchor;
    std::string anchorName;
    std::string anchorPhoto;
    std::string askTitle;
    int askPrice = 0;
    int askType = 0;
    std::string playbName;
    std::string appCaption;
    bool globalMute = false;
    bool anchorIn = false;
    bool isSchoolLive = false;
    bool isTesseraApp = false;
    bool anchorApplyOpen = false;
    bool viewerApplyOpen = false;
    bool signInOpen = false;
    bool autoOnWallStatus = false;
    bool isForbidAsk = false;
    bool isIdentity = false;
    int windowType = 0;  // 1 or 2
    int status = 0;      // 3 a recorded (playback) room
    int startSec = 0;
    int surplusSec = 0;
    int discussStatus = 0;   // DiscussStatus
    int remainTime = 0;      // milliseconds as read; seconds once the room is entered
    uint64_t parseTick = 0;  // the clock's milliseconds when the reply was read
    std::string teamId;
    int teamSeq = -1;  // the own team's number, -1 otherwise
    bool isMute = false;
    bool signedIn = false;
    int statCode = 0;  // not 0 refuses entry
    int identity = 0;  // MemberIdentity: 1 and 4 the anchor side, 2 and 3 the audience
    int giftCount = 0;
    int upCount = 0;
    int nowPerson = 0;
    int maxCount = 0;
    int giftAmount = 0;
    int popularity = 0;
    std::string platform;
    bool needRating = false;
    bool imFunction = false;
    bool tobPaymentFunction = false;
    bool isFree = false;
    int payState = 0;  // 0 unpaid, 1 payment running, 2 paid
    int payFee = 0;
    int freeTime = 0;  // milliseconds
    int luckyPoint = 0;
    int answerType = 0;
    bool allowAnswer = false;
    bool joinTeam = false;
    std::string sponsorAnswerUser;
    int answerStatus = 0;
    bool isPayAnswer = false;
    int answerPayPrice = 0;
    std::string activityId;
    std::string activityName;
    int liveKind = 0;
    int authorizeStatus = 0;
    int dataSource = 0;
    int secretType = 0;
    // Read by the access rules. `isHalden` is filled at entry: the user's app is the partner app of the setting
    // "acl.haldenAppId". The platform names no source for the other two: they stay false, so paying and voice
    // meetings are allowed in every room (the rules "disallowpay" and "disallowyuntx" never hold).
    bool isHalden = false;         // the user belongs to the partner app the room treats apart
    bool disallowCharged = false;  // charging is off in this room
    bool disallowYuntx = false;    // voice meetings are off in this room
    int heartbeatTime = 0;         // milliseconds
    std::string fileId;
    int filePageNo = 0;
    PreparePlayUser liveAnchor;  // empty userId when nobody is live
    PreparePlayUser anchorCandidate;
    std::list<PreparePlayUser> anchorApplies;
    std::list<PreparePlayUser> anchors;
    std::vector<PreparePlayUser> preparedViewers;
    std::list<PreparePlayUser> viewerApplies;
    std::unique_ptr<PreparePlayUser> currentPrepareCheck;
    std::vector<PreparePlayUser> assistants;
    // Counted references, one per entry.
    std::vector<ViewerQue*> viewerQuestionnaires;
    std::vector<AnchorQue*> anchorQuestionnaires;
    std::vector<BaseExam*> viewerExams;
    std::vector<BaseExam*> anchorExams;
    std::vector<ViewerSpeechInfo*> viewerSpeeches;
    std::vector<TeamStructInfo*> teamList;  // the discussion's teams in arrival order
    TeamStructInfo* curTeamInfo = nullptr;  // the own team, one reference of its own; null when none
    std::vector<VideoShowSeq> seats;
};
