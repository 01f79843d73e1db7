// Parsing and evaluation of the "acl" access rules of a control.
#include "UI/UIAclObject.h"

#include <cctype>
#include <utility>

#include "UI/IAclToken.h"
#include "base/StrUtil.h"
#include "toolkit/SWindow.h"

namespace {

// Turns a control's access text into rules and applies them to that control. The constructor
// parses the text once; each Apply then walks the rules in text order and lets Matches decide
// whether a rule's conditions hold for the token. The first table maps words to condition bits for
// Parse, the second maps bits to token questions for Matches. A new condition therefore needs an
// entry in both: a bit absent from the second table is skipped in matching.
const std::pair<const char*, uint32_t> kConditionWords[] = {
    {"null", 1u << AclCond_Null},
    {"low", 1u << AclCond_Low},
    {"anchor", 1u << AclCond_Anchor},
    {"guest", 1u << AclCond_Guest},
    {"admin", 1u << AclCond_Admin},
    {"multianchor", 1u << AclCond_MultiAnchor},
    {"nolive", 1u << AclCond_NoLive},
    {"selflive", 1u << AclCond_SelfLive},
    {"otherlive", 1u << AclCond_OtherLive},
    {"liveanchor", (1u << AclCond_Anchor) | (1u << AclCond_SelfLive)},
    {"halden", 1u << AclCond_Halden},
    {"schoollive", 1u << AclCond_SchoolLive},
    {"disallowpay", 1u << AclCond_DisallowPay},
    {"disallowyuntx", 1u << AclCond_DisallowYuntx},
    {"audiomode", 1u << AclCond_AudioMode},
    {"roommute", 1u << AclCond_RoomMute},
    {"companylimit", 1u << AclCond_CompanyLimit},
    {"liveanswerpass", 1u << AclCond_LiveAnswerPass},
    {"liveanswerbattle", 1u << AclCond_LiveAnswerBattle},
    {"ferrand", 1u << AclCond_Ferrand},
    {"corvel", 1u << AclCond_Corvel},
    {"passwordroom", 1u << AclCond_PasswordRoom},
    {"authrole", 1u << AclCond_AuthRole},
};

// Evaluation order of the conditions and how each is asked.
struct CondCheck {
    // A bit number, not a mask; Matches does the shift.
    int bit;
    bool (*holds)(IAclToken*);
};

// Matching stops at the first condition that fails, so this order decides which token methods are
// called at all. It is not strictly the bit order: the company limit comes after the two
// live-answer conditions. Null holds for every token, and the two "disallow" entries hold when the
// token's "allow" answer is 0.
const CondCheck kEvaluationOrder[] = {
    {AclCond_Null, [](IAclToken*) { return true; }},
    {AclCond_Low, [](IAclToken* t) { return t->IsLow() != 0; }},
    {AclCond_Anchor, [](IAclToken* t) { return t->IsAnchor() != 0; }},
    {AclCond_Guest, [](IAclToken* t) { return t->IsGuest() != 0; }},
    {AclCond_Admin, [](IAclToken* t) { return t->IsAdmin() != 0; }},
    {AclCond_MultiAnchor, [](IAclToken* t) { return t->IsMultiAnchor() != 0; }},
    {AclCond_NoLive, [](IAclToken* t) { return t->IsNoLive() != 0; }},
    {AclCond_SelfLive, [](IAclToken* t) { return t->IsSelfLive() != 0; }},
    {AclCond_OtherLive, [](IAclToken* t) { return t->IsOtherLive() != 0; }},
    {AclCond_Halden, [](IAclToken* t) { return t->IsHalden() != 0; }},
    {AclCond_SchoolLive, [](IAclToken* t) { return t->IsSchoolLive() != 0; }},
    {AclCond_DisallowPay, [](IAclToken* t) { return t->IsAllowCharged() == 0; }},
    {AclCond_DisallowYuntx, [](IAclToken* t) { return t->IsAllowYuntx() == 0; }},
    {AclCond_AudioMode, [](IAclToken* t) { return t->IsAudioMode() != 0; }},
    {AclCond_RoomMute, [](IAclToken* t) { return t->IsRoomMute() != 0; }},
    {AclCond_LiveAnswerPass, [](IAclToken* t) { return t->IsLiveAnswerPass() != 0; }},
    {AclCond_LiveAnswerBattle, [](IAclToken* t) { return t->IsLiveAnswerBattle() != 0; }},
    {AclCond_CompanyLimit, [](IAclToken* t) { return t->IsCompanyLimit() != 0; }},
    {AclCond_Ferrand, [](IAclToken* t) { return t->IsFerrand() != 0; }},
    {AclCond_Corvel, [](IAclToken* t) { return t->IsCorvel() != 0; }},
    {AclCond_PasswordRoom, [](IAclToken* t) { return t->IsPasswordRoom() != 0; }},
    {AclCond_AuthRole, [](IAclToken* t) { return t->IsAuthRole() != 0; }},
};

// Splits on `sep`, keeping empty pieces between separators and a leading one, dropping an empty last piece.
std::vector<std::string> SplitPieces(const std::string& text, char sep) {
    std::vector<std::string> out;
    base::SplitString(text, out, std::string(1, sep));
    return out;
}

}  // namespace

UIAclObject::UIAclObject(const std::string& text, toolkit::SWindow* target) {
    // Only the pointer is kept, so this object must not be applied after its control is gone; the
    // host window template deletes it on the control's destroy event.
    ruleSet_.target = target;
    ruleSet_.rules = Parse(text);
}

// A malformed piece is skipped and the others still count. "Null:hide;Anchor|NoLive:show|disable"
// gives two rules: condition 0x1 with action 0x2, and condition 0x44 with action 0x9.
std::vector<AclRule> UIAclObject::Parse(const std::string& raw) {
    std::string text = raw;
    // Makes the words case-insensitive. The cast to unsigned char is needed because tolower is
    // undefined for negative values, which ANSI bytes above 0x7F can be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<AclRule> rules;
    for (const std::string& piece : SplitPieces(text, ';')) {
        std::vector<std::string> parts = SplitPieces(piece, ':');
        // A piece needs exactly one condition part and one action part: "hide" alone or "a:b:c" is
        // dropped.
        if (parts.size() != 2) continue;
        AclRule rule;
        for (const std::string& word : SplitPieces(parts[0], '|')) {
            for (const auto& [name, bits] : kConditionWords) {
                // Whole words are compared, so a word with a stray blank sets nothing. Bits are
                // combined because one word can carry several: "liveanchor" sets bits 2 and 7,
                // which is 0x84.
                if (word == name) rule.cond |= bits;
            }
        }
        for (const std::string& word : SplitPieces(parts[1], '|')) {
            // Actions are found as substrings, so surrounding blanks do no harm. "disable" does
            // not contain "enable", so testing "enable" first does not catch it.
            if (word.find("show") != std::string::npos) {
                rule.action |= AclAction_Show;
            } else if (word.find("hide") != std::string::npos) {
                rule.action |= AclAction_Hide;
            } else if (word.find("enable") != std::string::npos) {
                rule.action |= AclAction_Enable;
            } else if (word.find("disable") != std::string::npos) {
                rule.action |= AclAction_Disable;
            }
        }
        bool showHide = (rule.action & AclAction_Show) && (rule.action & AclAction_Hide);
        bool enableDisable = (rule.action & AclAction_Enable) && (rule.action & AclAction_Disable);
        // A rule that contradicts itself is dropped whole, while "show|disable" is kept, since
        // visibility and enabling are independent.
        if (showHide || enableDisable) continue;
        rules.push_back(rule);
    }
    return rules;
}

// Conditions are combined with AND, although the text separates them with '|'. For 0x84 the token
// is asked IsAnchor and, only if that holds, IsSelfLive. The token is not checked here; Apply does
// that first.
bool UIAclObject::Matches(uint32_t cond, IAclToken* token) {
    bool any = false;
    for (const CondCheck& c : kEvaluationOrder) {
        if (!(cond & (1u << c.bit))) continue;
        // Stays false for a condition of 0, so a rule without any known condition word never
        // matches, rather than matching every token.
        any = true;
        if (!c.holds(token)) return false;
    }
    return any;
}

// Each matching rule writes straight to the control, so "null:hide;anchor:show" hides it for
// everyone and then shows it for an anchor. If no rule matches, the control keeps its present
// state.
void UIAclObject::Apply(IAclToken* token) {
    toolkit::SWindow* target = ruleSet_.target;
    if (!token || !target) return;
    for (const AclRule& rule : ruleSet_.rules) {
        if (!Matches(rule.cond, token)) continue;
        // Parse has removed rules with opposite actions, so the order of these four steps cannot
        // change a rule's result.
        if (rule.action & AclAction_Hide) target->SetVisible(false, false);
        if (rule.action & AclAction_Disable) target->EnableWindow(false, false);
        if (rule.action & AclAction_Enable) target->EnableWindow(true, false);
        if (rule.action & AclAction_Show) target->SetVisible(true, false);
    }
}
