// Participant counts and record texts of the live-quiz windows.
#include <gtest/gtest.h>

#include "UI/LiveAnswer/LiveAnswerText.h"
#include "base/TextConv.h"
#include "toolkit/SStockControls.h"

// Checks the strings the quiz windows show. Counts above 10000 are cut, not rounded, to one
// decimal of 万, so 12999 gives 1.2万. Record texts must survive a label's stripping of ampersand
// prefixes.
TEST(LiveAnswerText, FormatPeopleCountTable) {
    struct Case {
        int64_t count;
        const char* text;
    } cases[] = {
        {0, "0"},         {10000, "10000"}, {10001, "1.0万"}, {12999, "1.2万"},
        {15000, "1.5万"}, {20000, "2.0万"}, {19999, "1.9万"}, {123456789, "12345.6万"},
    };
    for (const Case& c : cases) EXPECT_EQ(liveanswer::FormatPeopleCount(c.count), c.text) << c.count;
}

TEST(LiveAnswerText, RecordTextsShowTheirAmpersandsAsTheyStand) {
    const char* texts[] = {"A&B", "&&", "R&D 闯关&", "no ampersand", ""};
    for (const char* t : texts) {
        const std::wstring shown = liveanswer::ShownText(t);
        EXPECT_EQ(toolkit::SStatic::StripPrefixes(shown), base::Utf8ToWide(t)) << t;
    }
    // Pins the doubled form itself, which the loop sees only after stripping.
    EXPECT_EQ(liveanswer::ShownText("A&B"), L"A&&B");
}
