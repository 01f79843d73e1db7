// Process messages through the parameters of WebKit user messages: every entry keeps its place and type, and texts
// that are not UTF-8 arrive with U+FFFD in place of the bad bytes instead of dropping out of the list.
#include <glib.h>
#include <gtest/gtest.h>

#include "browser/MessageCodec.h"

namespace {

using namespace browser;

TEST(MessageCodec, EntriesKeepTheirPlacesAndTextsThatAreNotUtf8ArriveMended) {
    auto message = ProcessMessage::Create("get_init_info_resp");
    ListValue* args = message->GetArgumentList();
    args->SetString(0, "cb");
    args->SetString(1, "\xff\xfe name");
    args->SetSize(3);
    args->SetInt(3, 7);
    args->SetString(4, "用户");
    MessageSource source{12, false, "http://127.0.0.1/\xc3"};

    GVariant* encoded = g_variant_ref_sink(MessageCodec::Encode(*message, source));
    MessageSource decodedSource;
    ProcessMessagePtr decoded = MessageCodec::Decode(message->GetName(), encoded, &decodedSource);
    g_variant_unref(encoded);

    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->GetName(), "get_init_info_resp");
    const ListValue* out = decoded->GetArgumentList();
    ASSERT_EQ(out->GetSize(), 5u);
    EXPECT_EQ(out->GetString(0), "cb");
    EXPECT_EQ(out->GetString(1), "\xef\xbf\xbd\xef\xbf\xbd name");
    EXPECT_EQ(out->GetType(2), VTYPE_NULL);
    EXPECT_EQ(out->GetInt(3), 7);
    EXPECT_EQ(out->GetString(4), "用户");
    EXPECT_EQ(decodedSource.frameId, 12);
    EXPECT_FALSE(decodedSource.isMain);
    EXPECT_EQ(decodedSource.url, "http://127.0.0.1/\xef\xbf\xbd");
}

TEST(MessageCodec, ParametersOfAnotherShapeAreNoMessage) {
    GVariant* other = g_variant_ref_sink(g_variant_new_boolean(TRUE));
    EXPECT_EQ(MessageCodec::Decode("x", other, nullptr), nullptr);
    g_variant_unref(other);
    EXPECT_EQ(MessageCodec::Decode("x", nullptr, nullptr), nullptr);
}

}  // namespace
