// The GUID maker and the shapes of its texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "base/Guid.h"

namespace {

TEST(Guid, TextShapesPutTheFieldsInOrder) {
    base::Guid g;
    g.data1 = 0x0123ABCD;
    g.data2 = 0x45EF;
    g.data3 = 0x4A0B;
    const uint8_t tail[8] = {0x8C, 0x0D, 0x1E, 0x2F, 0x30, 0x41, 0x52, 0x63};
    std::copy(tail, tail + 8, g.data4);
    struct Case {
        base::GuidForm form;
        const char* text;
    } cases[] = {
        {base::GuidForm::kDigits32, "0123ABCD45EF4A0B8C0D1E2F30415263"},
        {base::GuidForm::kDashed8_4_4_4_12, "0123ABCD-45EF-4A0B-8C0D-1E2F30415263"},
        {base::GuidForm::kDashed8_4_4_16, "0123ABCD-45EF-4A0B-8C0D1E2F30415263"},
    };
    for (const Case& c : cases) EXPECT_EQ(base::GuidToText(g, c.form), c.text);
    EXPECT_EQ(base::GuidToText(base::Guid{}, base::GuidForm::kDigits32), std::string(32, '0'));
}

TEST(Guid, NewGuidsAreVersionFourDistinctAndFailAsScripted) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string text = base::NewGuidText(base::GuidForm::kDashed8_4_4_4_12);
        ASSERT_EQ(text.size(), 36u);
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 200u);

    base::FailNextGuidsForTest(2);
    base::Guid g;
    g.data1 = 7;
    EXPECT_FALSE(base::NewGuid(g));
    EXPECT_EQ(g.data1, 0u);
    EXPECT_EQ(base::NewGuidText(base::GuidForm::kDigits32), "");
    EXPECT_EQ(base::NewGuidText(base::GuidForm::kDigits32).size(), 32u);
}

}  // namespace
