// Access rules: parsing and evaluation of "acl" texts, and their objects' life in a host window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "UI/IAclToken.h"
#include "UI/UIAccessHostWndImpl.h"
#include "UI/UIAclObject.h"
#include "UI/WndBase.h"
#include "toolkit/SApplication.h"
#include "toolkit/SListView.h"
#include "toolkit/TestDriver.h"

namespace {

// A token whose answers tests set; it records which predicates were asked, in order.
class SettableAclToken : public IAclToken {
public:
    // Filled by the predicates below in the order they are asked, so tests can check the order of
    // evaluation and where it stops.
    std::vector<std::string> asked;
    // allowCharged starts true because "disallowpay" holds on a false answer. With that default an
    // untouched token does not trigger such a rule.
    bool low = false, anchor = false, guest = false, admin = false, multiAnchor = false, noLive = false,
         selfLive = false, otherLive = false, halden = false, schoolLive = false, allowCharged = true,
         allowYuntx = true, audioMode = false, roomMute = false, companyLimit = false, liveAnswerPass = false,
         liveAnswerBattle = false, ferrand = false, corvel = false, passwordRoom = false, authRole = false;

// Defines one predicate that notes its own name before it answers. The name comes from the
// function through #fn, so the texts in asked match the IAclToken method names exactly.
#define VK_ACL_PRED(fn, field) \
    int fn() override {        \
        asked.push_back(#fn);  \
        return field ? 1 : 0;  \
    }
    VK_ACL_PRED(IsLow, low)
    VK_ACL_PRED(IsAnchor, anchor)
    VK_ACL_PRED(IsGuest, guest)
    VK_ACL_PRED(IsAdmin, admin)
    VK_ACL_PRED(IsMultiAnchor, multiAnchor)
    VK_ACL_PRED(IsNoLive, noLive)
    VK_ACL_PRED(IsSelfLive, selfLive)
    VK_ACL_PRED(IsOtherLive, otherLive)
    VK_ACL_PRED(IsHalden, halden)
    VK_ACL_PRED(IsSchoolLive, schoolLive)
    VK_ACL_PRED(IsAllowCharged, allowCharged)
    VK_ACL_PRED(IsAllowYuntx, allowYuntx)
    VK_ACL_PRED(IsAudioMode, audioMode)
    VK_ACL_PRED(IsRoomMute, roomMute)
    VK_ACL_PRED(IsCompanyLimit, companyLimit)
    VK_ACL_PRED(IsLiveAnswerPass, liveAnswerPass)
    VK_ACL_PRED(IsLiveAnswerBattle, liveAnswerBattle)
    VK_ACL_PRED(IsFerrand, ferrand)
    VK_ACL_PRED(IsCorvel, corvel)
    VK_ACL_PRED(IsPasswordRoom, passwordRoom)
    VK_ACL_PRED(IsAuthRole, authRole)
#undef VK_ACL_PRED
};

// The AclCond_ values are bit positions, and a rule's cond is a mask of them. Null has a bit of
// its own, so "Null" differs from a mask of 0, which means that no condition word was recognised.
constexpr uint32_t Bit(int b) { return 1u << b; }

TEST(AclRules, ParsingTable) {
    struct Case {
        const char* text;
        // The expected rules in the order of the text. Opposite actions such as show and hide drop
        // the whole rule, while show and disable concern different states and may stand together.
        // Action words match by what they contain, so "showing" counts as show and "nothing" gives
        // 0.
        std::vector<AclRule> rules;
    } cases[] = {
        {"Null:show;DisallowPay:hide",
         {{Bit(AclCond_Null), AclAction_Show}, {Bit(AclCond_DisallowPay), AclAction_Hide}}},
        {"ADMIN:SHOW", {{Bit(AclCond_Admin), AclAction_Show}}},
        {"Null:show;", {{Bit(AclCond_Null), AclAction_Show}}},                    // trailing ";" adds nothing
        {";Null:show", {{Bit(AclCond_Null), AclAction_Show}}},                    // a leading empty piece is ignored
        {"a:b:c;admin:", {}},                                                     // two ":" / nothing after ":"
        {" admin:show;admin :show", {{0, AclAction_Show}, {0, AclAction_Show}}},  // blanks: word unknown
        {"admin:show|hide;admin:enable|disable", {}},                             // contradictions dropped
        {"admin:show|disable", {{Bit(AclCond_Admin), AclAction_Show | AclAction_Disable}}},
        {"LiveAnchor:enable", {{Bit(AclCond_Anchor) | Bit(AclCond_SelfLive), AclAction_Enable}}},
        {"anchor|nolive:showing|x", {{Bit(AclCond_Anchor) | Bit(AclCond_NoLive), AclAction_Show}}},
        {"guest:disabled", {{Bit(AclCond_Guest), AclAction_Disable}}},  // contains "disable"
        {"guest:nothing", {{Bit(AclCond_Guest), 0}}},                   // rule without actions stays
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<AclRule> got = UIAclObject::Parse(c.text);
        // Stops here when the counts differ, because the loop below uses one index for both lists.
        ASSERT_EQ(got.size(), c.rules.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].cond, c.rules[i].cond) << c.text << " #" << i;
            EXPECT_EQ(got[i].action, c.rules[i].action) << c.text << " #" << i;
        }
    }
}

class AclHost : public UIAccessHostWndImpl<AclHost> {
public:
    using UIAccessHostWndImpl<AclHost>::UIAccessHostWndImpl;
};

class AclRulesWindow : public ::testing::Test {
protected:
    // Work left in the message queue is run before and after each test, so it cannot reach into
    // the next one.
    void SetUp() override { toolkit::test::RunUntilIdle(); }
    void TearDown() override { toolkit::test::RunUntilIdle(); }
    // As a member it is built before SetUp and destroyed after TearDown, so the application still
    // exists while the last messages run.
    toolkit::SApplication app_{nullptr, nullptr, "SOUIHOST"};
};

// One rule text, the answers set on a fresh token, and the state the control must have after a
// single Apply.
struct EvalCase {
    const char* acl;
    std::function<void(SettableAclToken&)> set;
    bool visible;
    bool enabled;
};

TEST_F(AclRulesWindow, EvaluationTable) {
    EvalCase cases[] = {
        // A default-show rule then a "low" hide with IsLow false: shown.
        {"Null:show;Low:hide", [](SettableAclToken&) {}, true, true},
        {"Null:show;Low:hide", [](SettableAclToken& t) { t.low = true; }, false, true},
        // Disable before show: visible and disabled.
        {"Null:hide;Anchor|NoLive:show|disable",
         [](SettableAclToken& t) {
             // "Null:hide" hides the control first. The second rule joins its conditions by "and",
             // so both answers must be true. It then shows the control again and disables it.
             t.anchor = true;
             t.noLive = true;
         },
         true, false},
        // Later rules win.
        {"Null:hide;Anchor|NoLive:show|disable;LiveAnchor:show|enable",
         [](SettableAclToken& t) {
             // All three rules match here. The second leaves the control shown and disabled, then
             // the third, which needs anchor and self-live, enables it again, so it ends visible
             // and enabled.
             t.anchor = true;
             t.noLive = true;
             t.selfLive = true;
         },
         true, true},
        // "liveanchor" needs both anchor and self-live.
        {"Null:hide;LiveAnchor:show", [](SettableAclToken& t) { t.anchor = true; }, false, true},
        {"Null:hide;LiveAnchor:show", [](SettableAclToken& t) { t.selfLive = true; }, false, true},
        // "disallowpay" holds when IsAllowCharged answers false.
        {"Null:show;DisallowPay:hide", [](SettableAclToken& t) { t.allowCharged = false; }, false, true},
        {"Null:show;DisallowPay:hide", [](SettableAclToken&) {}, true, true},
        {"Null:hide;Anchor:show;Admin:show", [](SettableAclToken& t) { t.admin = true; }, true, true},
        // A rule without known conditions never matches.
        {"x:hide", [](SettableAclToken&) {}, true, true},
        {"", [](SettableAclToken&) {}, true, true},
    };
    for (const EvalCase& c : cases) {
        // A new host for each case gives a control that starts visible and enabled. The cases
        // whose rules do not match rely on that: they expect this starting state unchanged.
        toolkit::SHostWnd host;
        ASSERT_NE(host.Create(nullptr, 0, 0, 100, 100), nullptr);
        ASSERT_TRUE(host.CreateChildren(R"(<window name="w"/>)"));
        toolkit::SWindow* w = toolkit::test::Find(&host, "w");
        SettableAclToken token;
        c.set(token);
        UIAclObject obj(c.acl, w);
        obj.Apply(&token);
        EXPECT_EQ(w->IsVisible(), c.visible) << c.acl;
        EXPECT_EQ(!w->IsDisabled(), c.enabled) << c.acl;
        host.DestroyWindow();
    }
}

TEST_F(AclRulesWindow, NoPredicateIsAskedAfterTheFirstFalseOne) {
    SettableAclToken token;
    token.anchor = false;
    EXPECT_FALSE(UIAclObject::Matches(
        Bit(AclCond_Null) | Bit(AclCond_Anchor) | Bit(AclCond_NoLive) | Bit(AclCond_PasswordRoom), &token));
    // Null asks the token nothing, so IsAnchor is the first question. Its false answer settles the
    // result, and neither IsNoLive nor IsPasswordRoom is asked.
    EXPECT_EQ(token.asked, std::vector<std::string>{"IsAnchor"});
    token.asked.clear();
    token.anchor = true;
    token.liveAnswerBattle = true;
    token.companyLimit = true;
    // The fixed order asks liveanswerbattle before companylimit.
    EXPECT_TRUE(
        UIAclObject::Matches(Bit(AclCond_CompanyLimit) | Bit(AclCond_LiveAnswerBattle) | Bit(AclCond_Anchor), &token));
    EXPECT_EQ(token.asked, (std::vector<std::string>{"IsAnchor", "IsLiveAnswerBattle", "IsCompanyLimit"}));
    // With no condition to fail, a plain "and" over the bits would be true. A mask of 0 is refused
    // instead, so a rule made of unknown words does not apply to everyone.
    EXPECT_FALSE(UIAclObject::Matches(0, &token));
}

TEST_F(AclRulesWindow, ObjectsAreMadeAnnouncedAppliedAndDeletedWithTheirControls) {
    IWndManager* registry = Get<IWndManager>();
    ASSERT_NE(registry, nullptr);
    std::vector<std::pair<IWnd*, IAclObject*>> announced;
    SettableAclToken token;
    // Applies the token as soon as an object is announced. Without this the new controls would
    // keep their default state until the first Notify.
    auto onAcl = [&](IWnd* wnd, IAclObject* obj) {
        announced.emplace_back(wnd, obj);
        obj->Apply(&token);  // as the live-room controller does
    };
    // Must come before CreateChildren, since the objects are announced while the controls are
    // being created.
    registry->aclObjectEvent += onAcl;

    auto* host = new AclHost();
    ASSERT_NE(host->Create(nullptr, 0, 0, 200, 200), nullptr);
    ASSERT_TRUE(host->CreateChildren(R"(<window name="a" acl="Null:hide;Admin:show"/>
        <window name="plain"/>
        <listview name="lv" pos="0,0,-0,-0"><template itemHeight="20">
          <button name="rowbtn" acl="Null:show;Guest:hide"/></template></listview>)"));
    // Only "a" counts: "plain" has no rules, and the button exists so far only as template text,
    // not as a control.
    EXPECT_EQ(host->AclObjectCount(), 1u);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].first, static_cast<IWnd*>(host));
    // "Null:hide" matches and IsAdmin is still false, so applying the rules at the announcement
    // has already hidden it.
    EXPECT_FALSE(toolkit::test::Find(host, "a")->IsVisible());

    struct OneRow : toolkit::ILvAdapter {
        int getCount() override { return 1; }
        void getView(int, toolkit::SItemPanel* row, const pugi::xml_node& templ) override {
            row->InitFromTemplate(templ);
        }
    };
    auto* lv = host->FindChildByName2<toolkit::SListView>("lv");
    // Setting the adapter builds the row panel at once, so the button's object is there for the
    // next check without a message loop run.
    lv->SetAdapter(std::make_shared<OneRow>());
    EXPECT_EQ(host->AclObjectCount(), 2u);  // the row's button, through the panel event

    // Changing the token does not touch the controls. The Notify below, with flag 0 and the
    // token's address in its second argument, makes the objects apply their rules again.
    token.admin = true;
    token.guest = true;
    host->Notify(0, reinterpret_cast<intptr_t>(&token));
    EXPECT_TRUE(toolkit::test::Find(host, "a")->IsVisible());
    // "Null:show" is followed by a matching "Guest:hide", and the later rule wins.
    EXPECT_FALSE(lv->GetItemPanel(0)->FindChildByName("rowbtn")->IsVisible());

    // A destroyed control's object leaves the list and a later notice does not reach it.
    toolkit::SWindow* a = toolkit::test::Find(host, "a");
    EXPECT_TRUE(a->DestroyWindow());
    EXPECT_EQ(host->AclObjectCount(), 1u);
    token.asked.clear();
    token.guest = false;
    host->Notify(0, reinterpret_cast<intptr_t>(&token));
    // Only the button's rule asks IsGuest. An "IsAdmin" in the list would mean that the object of
    // the destroyed control was still being applied.
    EXPECT_EQ(token.asked, std::vector<std::string>{"IsGuest"});
    host->Notify(5, 0);  // other flags do nothing here

    // The handler refers to locals of this test, while the registry is not owned by it, so the
    // handler has to be removed before they go out of scope.
    registry->aclObjectEvent -= onAcl;
    host->DestroyWindow();  // the host deletes itself at its final message
}

TEST_F(AclRulesWindow, EmptyRulesGetNoObjectAndNoticesApplyInCreationOrder) {
    auto* host = new AclHost();
    ASSERT_NE(host->Create(nullptr, 0, 0, 200, 200), nullptr);
    ASSERT_TRUE(host->CreateChildren(R"(<window name="c" acl="Guest:hide"/><window name="e" acl=""/>
        <window name="b" acl="Admin:hide"/><window name="a" acl="Ferrand:hide"/>)"));
    // Four controls but three objects, because "e" has an empty text. The names run c, b, a, so
    // the order checked below cannot come from sorting by name.
    EXPECT_EQ(host->AclObjectCount(), 3u);
    SettableAclToken token;
    // Flag 1 carries a valid token and still asks nothing, so only the flag decides whether the
    // rules are applied.
    host->Notify(1, reinterpret_cast<intptr_t>(&token));
    EXPECT_TRUE(token.asked.empty());
    host->Notify(0, reinterpret_cast<intptr_t>(&token));
    EXPECT_EQ(token.asked, (std::vector<std::string>{"IsGuest", "IsAdmin", "IsFerrand"}));
    host->DestroyWindow();
}

}  // namespace
