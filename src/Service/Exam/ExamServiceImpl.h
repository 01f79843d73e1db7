// The exam service: asks the platform for a room's exams, pushes them, reads their results and configures their
// rewards.
//
// Threads: UI thread only. Requests start there and the HTTP service answers there.
#pragma once

#include <functional>

#include "Module/ModuleSingleton.h"
#include "Service/Exam/IExamService.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

namespace base {
class Url;
}  // namespace base
namespace Json {
class Value;
}  // namespace Json
class IHttpClient;
class IUserSession;

class ExamServiceImpl : public ModuleSingleton<ExamServiceImpl, IExamService> {
public:
    // IModule
    void Load() override;

    // IExamService
    void GetExamList(const std::string& roomId, int role, int roomKind, ExamListCallback done) override;
    void PushExam(const std::string& roomId, const std::string& examId, int roomKind, PushCallback done) override;
    void GetScoreList(const std::string& roomId, const std::string& examId, ScoreListCallback done) override;
    void GetErrQuestionInfo(const std::string& roomId, const std::string& examId, ErrorListCallback done) override;
    void GetExamStatInfo(const std::string& roomId, const std::string& examId, StatCallback done) override;
    void ConfigExamRedPacket(const std::string& roomId, const std::string& roomName, const std::string& examId,
                             const std::string& payerName, int rpMoney, int rpCount, int limitScore,
                             RedPacketCallback done) override;
    void RefundExamRedPacket(const std::string& roomId, const std::string& examId, ResultCallback done) override;

private:
    // Posts `url` with an empty body; `reply` gets the result code and the parsed reply on the UI thread while the
    // module lives. False when the module has no HTTP service or session.
    bool Post(const base::Url& url, std::function<void(int, Json::Value&)> reply);

    friend class ModuleSingleton<ExamServiceImpl, IExamService>;
    ExamServiceImpl() = default;
    ~ExamServiceImpl() override = default;

    IHttpClient* http_ = nullptr;
    IUserSession* session_ = nullptr;
    // Replies that arrive after the module is gone find this expired.
    base::WeakToken alive_;
    VK_THREAD_CHECKER(ownerThread_);
};
