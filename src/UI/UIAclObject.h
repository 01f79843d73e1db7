// The access rules of one control, parsed from its "acl" attribute ("Null:hide;Anchor|NoLive:show|disable;...") and
// applied to it with a token: matching rules hide, disable, enable and show the control, later rules winning.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "UI/IAclObject.h"

namespace toolkit {
class SWindow;
}

// Action bits of a rule.
enum AclAction : uint32_t {
    AclAction_Show = 0x1,
    AclAction_Hide = 0x2,
    AclAction_Enable = 0x4,
    AclAction_Disable = 0x8,
};

// Condition bits of a rule (bit numbers of the condition words).
enum AclCondBit : int {
    AclCond_Null = 0,
    AclCond_Low = 1,
    AclCond_Anchor = 2,
    AclCond_Guest = 3,
    AclCond_Admin = 4,
    AclCond_MultiAnchor = 5,
    AclCond_NoLive = 6,
    AclCond_SelfLive = 7,
    AclCond_OtherLive = 8,
    AclCond_Halden = 9,
    AclCond_SchoolLive = 10,
    AclCond_DisallowPay = 11,
    AclCond_DisallowYuntx = 12,
    AclCond_AudioMode = 13,
    AclCond_RoomMute = 14,
    AclCond_CompanyLimit = 15,
    AclCond_LiveAnswerPass = 16,
    AclCond_LiveAnswerBattle = 17,
    AclCond_Ferrand = 18,
    AclCond_Corvel = 19,
    AclCond_PasswordRoom = 20,
    AclCond_AuthRole = 21,
};

struct AclRule {
    uint32_t cond = 0;
    uint32_t action = 0;
};

struct AclRuleSet {
    toolkit::SWindow* target = nullptr;  // not owned
    std::vector<AclRule> rules;
};

class UIAclObject : public IAclObject {
public:
    // `text` is the attribute's text in the ANSI code page; parsed at once.
    UIAclObject(const std::string& text, toolkit::SWindow* target);

    void Apply(IAclToken* token) override;

    const AclRuleSet& GetRuleSet() const { return ruleSet_; }
    // Parses a rule text into rules (exposed for tests).
    static std::vector<AclRule> Parse(const std::string& text);
    // Whether a rule's conditions all hold for the token; predicates are asked in the fixed order, stopping at the
    // first that does not hold.
    static bool Matches(uint32_t cond, IAclToken* token);

private:
    AclRuleSet ruleSet_;
};
