// The exam service: asks the platform for a room's exams and hands them on as counted entries.
//
// Threads: UI thread only. Requests start there and the HTTP service answers there.
#pragma once

#include "Module/ModuleSingleton.h"
#include "Service/Exam/IExamService.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

class IHttpClient;
class IUserSession;

class ExamServiceImpl : public ModuleSingleton<ExamServiceImpl, IExamService> {
public:
    // IModule
    void Load() override;

    // IExamService
    void GetExamList(const std::string& roomId, int role, int roomKind, ExamListCallback done) override;

private:
    friend class ModuleSingleton<ExamServiceImpl, IExamService>;
    ExamServiceImpl() = default;
    ~ExamServiceImpl() override = default;

    IHttpClient* http_ = nullptr;
    IUserSession* session_ = nullptr;
    // Replies that arrive after the module is gone find this expired.
    base::WeakToken alive_;
    VK_THREAD_CHECKER(ownerThread_);
};
