// The exam service: the platform's exams of a room, their push, results and red-packet rewards (money in fen).
//
// Guarantees: each operation answers at most once through its completion, on the UI thread; a list handed to a
// completion is valid for the call, and a receiver that keeps an entry adds a reference.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

class BaseExam;
class ErrorAnswer;
class PassRate;
class ViewerScore;

class IExamService {
public:
    // (code, text, entries): AnchorExam entries for role 0, ViewerExam (ViewerExamEts in a secret room) for role 1.
    using ExamListCallback = std::function<void(int, std::string, const std::vector<BaseExam*>&)>;
    // (code, text, the id the exam was pushed under).
    using PushCallback = std::function<void(int, std::string, std::string)>;
    using ScoreListCallback = std::function<void(int, std::string, const std::vector<ViewerScore*>&)>;
    using ErrorListCallback = std::function<void(int, std::string, const std::vector<ErrorAnswer*>&)>;
    // (code, text, figures): the record is lent for the call.
    using StatCallback = std::function<void(int, std::string, const PassRate&)>;
    // (code, text, redPacketId, money of one red packet in fen, rpCount, limitScore).
    using RedPacketCallback = std::function<void(int, std::string, std::string, int, int, int)>;
    using ResultCallback = std::function<void(int, std::string)>;

    static constexpr int kRoleAnchor = 0;
    static constexpr int kRoleViewer = 1;
    // The room kind (the room record's dataSource) that selects the secret-room endpoints.
    static constexpr int kSecretRoomKind = 2;

    virtual ~IExamService() = default;

    // The room's exams for the anchor (role 0) or a viewer (role 1): (0, "success", list) or (code, "failed", empty).
    // Another role sends nothing and answers (1, "failed", empty).
    virtual void GetExamList(const std::string& roomId, int role, int roomKind, ExamListCallback done) = 0;
    // Pushes an exam to the room's viewers: (0, "ok", id: the one sent, or the server's in a secret room) or (code,
    // failure text, "").
    virtual void PushExam(const std::string& roomId, const std::string& examId, int roomKind, PushCallback done) = 0;
    virtual void GetScoreList(const std::string& roomId, const std::string& examId, ScoreListCallback done) = 0;
    // The wrong-answer figures per question; `roomId` is not sent.
    virtual void GetErrQuestionInfo(const std::string& roomId, const std::string& examId, ErrorListCallback done) = 0;
    virtual void GetExamStatInfo(const std::string& roomId, const std::string& examId, StatCallback done) = 0;
    // Attaches a reward of `rpCount` red packets of `rpMoney` fen each, won from `limitScore` on.
    virtual void ConfigExamRedPacket(const std::string& roomId, const std::string& roomName, const std::string& examId,
                                     const std::string& payerName, int rpMoney, int rpCount, int limitScore,
                                     RedPacketCallback done) = 0;
    // Takes the exam's reward back.
    virtual void RefundExamRedPacket(const std::string& roomId, const std::string& examId, ResultCallback done) = 0;
};
