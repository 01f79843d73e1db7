// The organisation service: keeps the employees (with their enterprises) the logged-in user is bound to and the
// current one; asks the login server for the bindings and switches the current enterprise.
//
// Threads: UI thread only. Requests start there and the HTTP service answers there.
#pragma once

#include <memory>
#include <vector>

#include "Module/ModuleSingleton.h"
#include "Service/Org/IOrg.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

class IConfig;
class IHttpClient;
class IUserSession;

class OrgService : public ModuleSingleton<OrgService, IOrg> {
public:
    // IModule
    void Load() override;
    void UnLoad() override;

    // IOrg
    const std::vector<Employee*>& GetEmployeeList() override { return employees_; }
    Employee* GetCurEmployee() override { return current_; }
    CancelTokenPtr QueryUserInfoBound(ResultCallback done) override;
    void AddEmployee(Employee* employee) override;
    void SetCurEmployee(Employee* employee) override { current_ = employee; }
    void EnterpriseIsActive(Employee* employee, ResultCallback done) override;

private:
    friend class ModuleSingleton<OrgService, IOrg>;
    OrgService();
    ~OrgService() override;

    void ReleaseEmployees();

    IHttpClient* http_ = nullptr;
    IUserSession* session_ = nullptr;
    IConfig* config_ = nullptr;
    Employee* current_ = nullptr;
    std::vector<Employee*> employees_;
    // Replies that arrive after the module is gone find this expired.
    base::WeakToken alive_;
    // The UI thread, checked in debug builds by every operation the header limits to it.
    VK_THREAD_CHECKER(ownerThread_);
};
