// The base of the user-session test doubles: every operation of the session interface answers "nothing happened"
// (false, empty, null; refusing completions get 1), so a double overrides only what its tests use.
#pragma once

#include <string>
#include <vector>

#include "Module/ModuleSingleton.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"

// Gives a test a session that is never logged in or connected, so the code under test can run
// without a server. Impl is passed on to ModuleSingleton, which gives each double its own
// instantiation of the base. Getters that return references hand out the three private members, so
// callers share that state for as long as the double lives. Operations taking a ResultCallback or
// a domain-list callback call it before they return, if it is set, and those with a cancel token
// then return null. A few other completions are dropped, so code waiting for them needs a double
// that overrides them.
template <class Impl>
class UserSessionStub : public ModuleSingleton<Impl, IUserSession> {
public:
    bool IsLogin() override { return false; }
    bool IsImConnected() override { return false; }
    // A double cannot fill stubUser_, which is private. To present a user it overrides this method
    // and returns its own object.
    const SessionUserInfo& GetUserInfo() override { return stubUser_; }
    const PersonInfo& GetPersonInfo() override { return stubPerson_; }
    Employee* GetCurEmployee() override { return nullptr; }
    Company* GetCurCompany() override { return nullptr; }
    // The reference is not const, so entries added by a caller stay for the next one. The vector
    // holds plain pointers and deletes none of them.
    std::vector<GreenScreenInfo*>& GetGreenScreenList() override { return stubScreens_; }
    std::string GetDefaultVideoUrl() override { return std::string(); }
    CancelTokenPtr Login(const std::string&, const std::string&, const std::string&, const std::string&, bool, bool,
                         ResultCallback done) override {
        // The completion has already run when the null token reaches the caller.
        if (done) done(1, std::string());
        return nullptr;
    }
    CancelTokenPtr LoginByToken(const std::string&, const std::string&, const std::string&, const std::string&,
                                const std::string&, const std::string&, ResultCallback done) override {
        if (done) done(1, std::string());
        return nullptr;
    }
    void Logout(ResultCallback done) override {
        if (done) done(1, std::string());
    }
    CancelTokenPtr ConnectQB(ResultCallback done) override {
        if (done) done(1, std::string());
        return nullptr;
    }
    bool CanReconnect() override { return false; }
    void ConnectImSdk(ResultCallback done) override {
        if (done) done(1, std::string());
    }
    void Disconnect(ResultCallback done) override {
        if (done) done(1, std::string());
    }
    HttpContext* GetAppContext(int) override { return nullptr; }
    HttpContext* GetLoginContext() override { return nullptr; }
    CancelTokenPtr QueryPersonInfo(ResultCallback done) override {
        if (done) done(1, std::string());
        return nullptr;
    }
    void DownloadAvatar(ResultCallback done) override {
        if (done) done(1, std::string());
    }
    // Leaves no mark: IsForceOffline still answers false afterwards.
    void OnForceOffline() override {}
    bool IsForceOffline() override { return false; }
    void ClearForceOffline() override {}
    void loginAppAndCompany(const std::string&, const std::string&, IUserSession::DomainListCallback done) override {
        if (done) done(1, std::string(), {});
    }
    void QueryGreenScreenList() override {}
    void QueryInteractiveSentence() override {}
    std::vector<SpecialWords*> GetSpecialWords() override { return {}; }
    void sendVerCode(const std::string&, const std::string&, const std::string&, ResultCallback done) override {
        if (done) done(1, std::string());
    }
    void queryUserAppIdsWithVerCode(const std::string&, const std::string&,
                                    IUserSession::DomainListCallback done) override {
        if (done) done(1, std::string(), {});
    }
    // This completion and the next two are neither called nor stored, so nothing that depends on
    // their answer goes on.
    void upFinishTask(IUserSession::ReplyCallback) override {}
    void IsAnchor(IUserSession::CheckCallback) override {}
    void CheckIsBankrupt(IUserSession::CheckCallback) override {}
    bool IsBankrupt() override { return false; }
    void getUserRealNameVerifyStatus(ResultCallback done) override {
        if (done) done(1, std::string());
    }

private:
    SessionUserInfo stubUser_;
    PersonInfo stubPerson_;
    std::vector<GreenScreenInfo*> stubScreens_;
};
