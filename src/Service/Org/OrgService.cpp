// The organisation service: the user's bindings to enterprises and the current one.
#include "Service/Org/OrgService.h"

#include <json/value.h>

#include <algorithm>

#include "Module/ModuleManager.h"
#include "Service/Config/IConfig.h"
#include "Service/Http/IHttpClient.h"
#include "Service/Org/Employee.h"
#include "Service/Org/QueryExtraEmpInfoResp.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/ReplyRead.h"
#include "Util/Log.h"
#include "base/Url.h"

namespace {

// Keeps the bound employees, one counted reference each, and current_, a borrowed pointer that
// adds no reference. Load fetches the services the two requests need; before that, both requests
// answer with code 1 at once. Each request posts the session's sid and appId, and its reply checks
// the alive token before it touches any member. QueryUserInfoBound replaces the whole list and the
// current employee, while EnterpriseIsActive only moves current_ within the list.
constexpr const char* kPathUserInfoBound = "/learn-login/queryUserInfoBound.do";
constexpr const char* kPathEnterpriseIsActive = "/learn-login/enterpriseIsActive.do";
constexpr const char* kParamSid = "sid";
constexpr const char* kParamAppId = "appId";
constexpr const char* kParamEmpId = "empId";
constexpr const char* kParamEnterpriseId = "enterpriseId";
constexpr const char* kKeyBody = "body";
constexpr const char* kKeyUserArr = "userArr";
constexpr const char* kKeyEnterpriseId = "enterpriseId";
constexpr const char* kKeyEnterpriseName = "enterpriseName";
constexpr const char* kKeyEmpId = "empId";
constexpr const char* kKeyEmpName = "empName";
constexpr const char* kKeyIsCurrentActive = "isCurrentActive";
constexpr const char* kKeyIsSuccess = "isSuccess";
constexpr const char* kFlagYes = "1";
constexpr const char* kLogUnloadStart = "unload start";
constexpr const char* kLogUnloadOver = "unload over";
constexpr const char* kLogBadReply = "org reply unreadable: %s";
constexpr const char* kLogNotBound = "employee %s is no longer bound";
constexpr int kTimeoutSec = 15;

using ReplyRead::Text;

}  // namespace

OrgService::OrgService() = default;

// After UnLoad the list is already empty and this does nothing; it matters when employees were
// added without a later UnLoad.
OrgService::~OrgService() { ReleaseEmployees(); }

void OrgService::Load() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    http_ = Get<IHttpClient>();
    session_ = Get<IUserSession>();
    config_ = Get<IConfig>();
}

void OrgService::UnLoad() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    VKLOG_INFO("", kLogUnloadStart);
    ReleaseEmployees();
    VKLOG_INFO("", kLogUnloadOver);
}

// current_ is cleared and the list emptied before the first release, so nothing that runs during a
// release can reach a freed employee through the service.
void OrgService::ReleaseEmployees() {
    current_ = nullptr;
    std::vector<Employee*> doomed;
    doomed.swap(employees_);
    for (Employee* employee : doomed) base::SafeRelease(employee);
}

void OrgService::AddEmployee(Employee* employee) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (employee == nullptr) return;
    // The list takes its own reference and the caller keeps the one it had. An employee added
    // twice is counted twice and later released twice.
    employee->AddRef();
    employees_.push_back(employee);
}

CancelTokenPtr OrgService::QueryUserInfoBound(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Here `done` runs before the method returns, and the null token means there is nothing to
    // cancel.
    if (http_ == nullptr || session_ == nullptr) {
        if (done) done(1, std::string());
        return nullptr;
    }
    const SessionUserInfo& user = session_->GetUserInfo();
    base::Url url = base::Url::FromPath(kPathUserInfoBound);
    url.AddParam({kParamSid, user.sid, true});
    url.AddParam({kParamAppId, user.appId, true});
    base::WeakToken::Ref alive = alive_.Token();
    auto reply = [this, alive, done = std::move(done)](int code, Json::Value& value) {
        if (!alive.IsValid()) return;
        if (code != 0) {
            if (done) done(code, std::string());
            return;
        }
        QueryExtraEmpInfoResp resp;
        const Json::Value& list = ReplyRead::Member(ReplyRead::Member(value, kKeyBody), kKeyUserArr);
        // A null list counts as no bindings: the old employees are released, current_ becomes null
        // and `done` still gets 0.
        if (list.isArray()) {
            for (const Json::Value& element : list) {
                auto* company = new Company;
                company->enterpriseId = Text(element, kKeyEnterpriseId);
                company->enterpriseName = Text(element, kKeyEnterpriseName);
                auto* employee = new Employee;
                employee->empId = Text(element, kKeyEmpId);
                employee->empName = Text(element, kKeyEmpName);
                employee->SetCompany(company);
                // The new company starts with count 1, SetCompany raises it to 2, and this release
                // leaves the employee as its only holder.
                company->Release();
                resp.employees.push_back(employee);
                // If several elements carry the flag the last one wins; if none does, the current
                // employee becomes null.
                if (Text(element, kKeyIsCurrentActive) == kFlagYes) resp.current = employee;
            }
        } else if (!list.isNull()) {
            VKLOG_ERROR("", kLogBadReply, kKeyUserArr);
        }
        // The order matters: ReleaseEmployees also clears current_, so it must be set afterwards.
        // Each new employee has count 1 from resp, 2 once added, and 1 again when resp goes out of
        // scope, which leaves the list as holder and keeps current_ valid.
        ReleaseEmployees();
        for (Employee* employee : resp.employees) AddEmployee(employee);
        current_ = resp.current;
        if (done) done(0, std::string());
    };
    return http_->JsonApiPost(url, std::string(), std::move(reply), session_->GetLoginContext(), kTimeoutSec,
                              IHttpClient::kBodyForm);
}

void OrgService::EnterpriseIsActive(Employee* employee, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (http_ == nullptr || session_ == nullptr || employee == nullptr) {
        if (done) done(1, std::string());
        return;
    }
    const SessionUserInfo& user = session_->GetUserInfo();
    base::Url url = base::Url::FromPath(kPathEnterpriseIsActive);
    url.AddParam({kParamSid, user.sid, true});
    url.AddParam({kParamAppId, user.appId, true});
    url.AddParam({kParamEmpId, employee->empId, true});
    // An employee without a company sends an empty id, which the URL leaves out.
    Company* company = employee->GetCompany();
    url.AddParam({kParamEnterpriseId, company ? company->enterpriseId : std::string(), true});
    // The employee is held until the answer, so a binding query in between cannot free it.
    employee->AddRef();
    // Pairs the AddRef above with one Release, run when the last copy of the reply lambda is
    // destroyed, even if the reply never runs.
    std::shared_ptr<Employee> held(employee, [](Employee* e) { e->Release(); });
    base::WeakToken::Ref alive = alive_.Token();
    auto reply = [this, alive, held, done](int code, Json::Value& value) {
        if (!alive.IsValid()) return;
        // A failed request, a missing flag and a flag other than "1" all count as not active.
        bool active = code == 0 && Text(ReplyRead::Member(value, kKeyBody), kKeyIsSuccess) == kFlagYes;
        // A binding query may have replaced the list meanwhile: only an employee still bound becomes current.
        if (active && std::find(employees_.begin(), employees_.end(), held.get()) == employees_.end()) {
            VKLOG_ERROR("", kLogNotBound, held->empId.c_str());
            active = false;
        }
        if (active) current_ = held.get();
        if (done) done(active ? 0 : 1, std::string());
    };
    http_->JsonApiPost(url, std::string(), std::move(reply), session_->GetLoginContext(), kTimeoutSec,
                       IHttpClient::kBodyForm);
}
