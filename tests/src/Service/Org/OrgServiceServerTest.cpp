// The organisation service against the loopback login server: the binding query and the enterprise switch.
#include "Service/Org/Employee.h"
#include "Service/Org/IOrg.h"
#include "src/Service/UserSession/SessionServerFixture.h"
#include "support/ReplyGate.h"

namespace sessiontest {
namespace {

// Drives the organisation service through real requests to the loopback server and checks both
// what it sends and what it keeps: the employee list and the current employee. Each test begins
// logged in, with EMP1 as the list's one entry and as current. A test scripts the reply for a
// path, starts the call, waits for its result and only then reads the list. The binding query
// replaces the whole list, while the enterprise switch moves only the current mark, so the switch
// tests depend on which employees the list holds when the reply arrives.
constexpr const char* kActivePath = "/learn-login/enterpriseIsActive.do";

class OrgServiceTest : public SessionServerTest {
protected:
    // The session id holds a slash and the app id a space, so the tests can see whether query
    // values are escaped.
    void SetUp() override {
        SessionServerTest::SetUp();
        Start();
        RoutePasswordLogin("SID/1", "u1");
        ASSERT_EQ(PasswordLogin("alice", "pw", "A 1").code, 0);
    }
    // A null `active` leaves the mark out altogether, which is a different input from "0". The
    // other fields derive from the id: "b" gives enterprise id "ent b".
    static Json::Value Element(const char* empId, const char* active) {
        Json::Value e;
        e["empId"] = empId;
        e["empName"] = std::string("name ") + empId;
        e["enterpriseId"] = std::string("ent ") + empId;
        e["enterpriseName"] = std::string("Enterprise ") + empId;
        if (active) e["isCurrentActive"] = active;
        return e;
    }
    std::vector<std::string> Ids() {
        std::vector<std::string> ids;
        for (Employee* e : org->GetEmployeeList()) ids.push_back(e->empId);
        return ids;
    }
    // "(none)" stands for a null current employee, so one string comparison covers both outcomes.
    std::string CurrentId() { return org->GetCurEmployee() ? org->GetCurEmployee()->empId : "(none)"; }
};

TEST_F(OrgServiceTest, BindingQueryReplacesTheListAndPicksTheCurrentEmployee) {
    struct Case {
        const char* name;
        std::vector<Json::Value> elements;
        std::vector<std::string> ids;
        std::string current;
    };
    // The cases run in turn on one service, so each also shows that the previous list is gone. In
    // the last, a and b are both marked and b wins; c's "0" after it does not clear the choice.
    const std::vector<Case> cases = {
        {"an empty list empties it", {}, {}, "(none)"},
        {"no element marked leaves none current", {Element("a", nullptr), Element("b", "0")}, {"a", "b"}, "(none)"},
        {"a later mark wins", {Element("a", "1"), Element("b", "1"), Element("c", "0")}, {"a", "b", "c"}, "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value body;
        // Set explicitly because the first case appends nothing, and the member would otherwise be
        // missing from the reply instead of being an empty array.
        body["userArr"] = Json::Value(Json::arrayValue);
        for (const auto& e : c.elements) body["userArr"].append(e);
        server.Route("POST", kBoundPath, Reply("0", body));
        Result r;
        EXPECT_NE(org->QueryUserInfoBound(Into(r)), nullptr);
        ASSERT_TRUE(Wait(r));
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.text, "");
        EXPECT_EQ(Ids(), c.ids);
        EXPECT_EQ(CurrentId(), c.current);
    }
    auto requests = server.RequestsTo(kBoundPath);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].Query("sid"), "SID/1");
    // The raw query shows the escaping that the decoded lookup above hides: "SID/1" travels as
    // SID%2F1.
    EXPECT_NE(requests[0].rawQuery.find("sid=SID%2F1"), std::string::npos);
    EXPECT_NE(requests[0].rawQuery.find("appId=A%201"), std::string::npos);
    EXPECT_EQ(requests[0].Query("os"), "66");
    // Counts the pairs because a lookup by name would not reveal a second sid.
    EXPECT_EQ(std::count_if(requests[0].query.begin(), requests[0].query.end(),
                            [](const auto& p) { return p.first == "sid"; }),
              1);
}

TEST_F(OrgServiceTest, FailedBindingQueryReportsItsCodeAndChangesNothing) {
    ASSERT_EQ(Ids(), std::vector<std::string>{"EMP1"});
    server.Route("POST", kBoundPath, vktest::ServerReply::Status(500));
    Result r;
    org->QueryUserInfoBound(Into(r));
    ASSERT_TRUE(Wait(r));
    // The same HTTP 500 gives code 3 here but code 1 from the enterprise switch.
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(Ids(), std::vector<std::string>{"EMP1"});
    EXPECT_EQ(CurrentId(), "EMP1");
}

TEST_F(OrgServiceTest, AddEmployeeKeepsDuplicates) {
    Employee* current = org->GetCurEmployee();
    ASSERT_NE(current, nullptr);
    org->AddEmployee(current);
    EXPECT_EQ(Ids(), (std::vector<std::string>{"EMP1", "EMP1"}));
}

TEST_F(OrgServiceTest, EnterpriseSwitchMakesTheEmployeeCurrentOnlyWhenActive) {
    Json::Value body;
    body["userArr"].append(Element("a", "1"));
    body["userArr"].append(Element("b", nullptr));
    server.Route("POST", kBoundPath, Reply("0", body));
    Result bound;
    org->QueryUserInfoBound(Into(bound));
    ASSERT_TRUE(Wait(bound));
    Employee* b = org->GetEmployeeList().at(1);
    struct Case {
        const char* name;
        vktest::ServerReply reply;
        int code;
        std::string current;
    };
    // The active case must come last: it makes b current, after which the other two could no
    // longer expect "a".
    const std::vector<Case> cases = {
        {"refused", Reply("0", Member("isSuccess", "0")), 1, "a"},
        {"failed", vktest::ServerReply::Status(500), 1, "a"},
        {"active", Reply("0", Member("isSuccess", "1")), 0, "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.Route("POST", kActivePath, c.reply);
        Result r;
        org->EnterpriseIsActive(b, Into(r));
        ASSERT_TRUE(Wait(r));
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text, "");
        EXPECT_EQ(CurrentId(), c.current);
    }
    auto requests = server.RequestsTo(kActivePath);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Query("empId"), "b");
    EXPECT_EQ(requests[0].Query("enterpriseId"), "ent b");
    EXPECT_EQ(requests[0].Query("sid"), "SID/1");
    EXPECT_EQ(requests[0].Query("appId"), "A 1");
}

TEST_F(OrgServiceTest, EmployeeWithoutACompanySendsNoEnterpriseId) {
    auto* loner = new Employee;
    loner->empId = "solo";
    org->AddEmployee(loner);
    server.Route("POST", kActivePath, Reply("0", Member("isSuccess", "1")));
    Result r;
    org->EnterpriseIsActive(loner, Into(r));
    // Drops the test's own reference while the switch may still be pending; the later read of
    // "solo" relies on the list keeping the employee alive.
    loner->Release();
    ASSERT_TRUE(Wait(r));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(CurrentId(), "solo");
    auto requests = server.RequestsTo(kActivePath);
    ASSERT_EQ(requests.size(), 1u);
    // Asks for presence, since an empty value would also read as "" through the plain lookup.
    EXPECT_FALSE(requests[0].HasQuery("enterpriseId"));
}

TEST_F(OrgServiceTest, SwitchToAnEmployeeDroppedMeanwhileDoesNotMakeItCurrent) {
    Employee* first = org->GetCurEmployee();
    vktest::ReplyGate gate;  // the switch's reply waits until the binding query has replaced the list
    server.RouteHandler("POST", kActivePath, gate.Hold(Reply("0", Member("isSuccess", "1"))));
    Result r;
    org->EnterpriseIsActive(first, Into(r));
    Json::Value body;
    body["userArr"].append(Element("z", "1"));
    server.Route("POST", kBoundPath, Reply("0", body));
    Result bound;
    org->QueryUserInfoBound(Into(bound));
    ASSERT_TRUE(Wait(bound));
    // Opened only after the new list is in place; any earlier, the switch could finish while EMP1
    // was still listed and succeed.
    gate.Open();
    ASSERT_TRUE(Wait(r));
    // The server answered "1", yet the switch reports failure because its employee has left the
    // list, and z stays current.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(CurrentId(), "z");
}

}  // namespace
}  // namespace sessiontest
