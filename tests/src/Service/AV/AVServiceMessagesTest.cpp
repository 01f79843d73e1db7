// The audio/video service's live messages and IM custom messages: what is sent percent-encoded on the AV thread,
// what is received within its size, and custom messages that reach the SDK in call order on one sender thread
// without holding up their caller, also when the service unloads with sends still waiting.
#include <algorithm>
#include <chrono>
#include <optional>

#include "src/LogCapture.h"
#include "src/Service/AV/AVServiceFixture.h"

namespace avtest {
namespace {

// Checks text messages between the service and the scripted SDK: live messages, escaped when sent
// and delivered as they are when received, and custom messages, which pass through one sender
// thread. Tests call the service or raise an SDK notice, pump until the expected count is reached,
// then compare recorded texts and threads. For custom messages the SDK can hold a send inside its
// call, which makes the waiting queue observable, including while the modules are being freed.
IMCustomMsg Custom(const std::string& data) {
    IMCustomMsg message{};
    // `snprintf` cuts text that is too long for the array and still ends it with a NUL.
    std::snprintf(message.data, sizeof message.data, "%s", data.c_str());
    std::snprintf(message.desc, sizeof message.desc, "%s", "SendTxCustomMsg");
    return message;
}

TEST_F(AVServiceTest, LiveAnswerSendsAreEncodedAsRfc3986AsksOnTheAvThread) {
    struct Case {
        std::string data;
        std::string sent;  // as recorded: the escaped text and its length with the NUL
    };
    // The recorded length counts the escaped text plus its NUL. "a b  c" becomes "a%20b%20%20c",
    // 12 characters, so 13. Escaping works byte by byte: the five UTF-8 bytes of the fourth case
    // give 15 characters, so 16. An embedded NUL is sent as %00 and does not end the text.
    const Case cases[] = {
        {"a b  c", "sendLiveMessage(a%20b%20%20c,13)"},
        {"~-._", "sendLiveMessage(~-._,5)"},
        {"AZaz09", "sendLiveMessage(AZaz09,7)"},
        {"\xC3\xA9\xE4\xB8\xAD", "sendLiveMessage(%C3%A9%E4%B8%AD,16)"},
        {"q=1&x/y?%+", "sendLiveMessage(q%3D1%26x%2Fy%3F%25%2B,23)"},
        {std::string("a\0b", 3), "sendLiveMessage(a%00b,6)"},
        {"", "sendLiveMessage(,1)"},
    };
    for (const Case& c : cases) av->SendLiveAnswerStream(c.data);
    Settle();
    const auto calls = sdk->CallsOf("sendLiveMessage");
    // Must hold before the loop, which uses the same index for calls and cases and so also checks
    // the order.
    ASSERT_EQ(calls.size(), std::size(cases));
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].text, cases[i].sent);
        EXPECT_EQ(calls[i].thread, avThread);
    }
}

TEST_F(AVServiceTest, ReceivedLiveMessagesHonourTheirSizeAndKeepTheirEscapes) {
    struct Case {
        const char* name;
        // `nullopt` stands for a null data pointer, as distinct from an empty text.
        std::optional<std::string> bytes;
        int size;
        std::string text;
    };
    // The text ends at the first NUL or at the given size, whichever comes first: "ab\0cd" with
    // size 5 gives "ab", "abcdef" with size 3 gives "abc". Null data and sizes of 0 or less give
    // an empty text.
    const Case cases[] = {
        {"escapes with NUL", std::string("a%20b%2F\0", 9), 9, "a%20b%2F"},
        {"no NUL", std::string("abc"), 3, "abc"},
        {"NUL inside", std::string("ab\0cd", 5), 5, "ab"},
        {"size shorter than the data", std::string("abcdef"), 3, "abc"},
        {"null data", std::nullopt, 5, ""},
        {"size 0", std::string("abc"), 0, ""},
        {"negative size", std::string("abc"), -4, ""},
    };
    std::vector<std::string> got;
    std::vector<std::thread::id> threads;
    av->OnLiveMessage += [&](std::string text, std::string streamId, std::string owner) {
        EXPECT_EQ(streamId, "");
        EXPECT_EQ(owner, "");
        got.push_back(std::move(text));
        threads.push_back(std::this_thread::get_id());
    };
    for (const Case& c : cases) sdk->RaiseLiveMessage(c.bytes, c.size);
    // Waits for all seven, so the messages with empty text must be delivered too, not swallowed.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return got.size() == std::size(cases); }));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], cases[i].text) << cases[i].name;
        EXPECT_EQ(threads[i], uiThread) << cases[i].name;
    }
}

TEST_F(AVServiceTest, AHundredCustomMessagesReachTheSdkInCallOrderOnOneSenderThread) {
    std::vector<std::string> expected;
    for (int i = 0; i < 100; ++i) {
        const std::string data = "{\"n\":" + std::to_string(i) + "}";
        // Ten of the hundred (3, 13, up to 93) go to a single user instead, so the order is
        // checked across both kinds of send. For 13 the record ends in ",1)", as 13 % 4 is 1.
        if (i % 10 == 3) {
            av->SendC2CCustomMessage("u" + std::to_string(i), Custom(data), i % 4);
            expected.push_back("SendC2CCustomMessage(u" + std::to_string(i) + "," + data + "," + std::to_string(i % 4) +
                               ")");
        } else {
            av->SendCustomMessage(Custom(data), i % 4);
            expected.push_back("SendCustomMessage(" + data + "," + std::to_string(i % 4) + ")");
        }
    }
    // The prefix matches both kinds of send. Filtering the full record keeps their mutual order,
    // which separate lists by name would lose.
    auto sends = [&] {
        std::vector<NS_VelkanliveSdk::ScriptedSdk::Call> found;
        for (const auto& c : sdk->CallRecords())
            if (c.text.rfind("SendC", 0) == 0) found.push_back(c);
        return found;
    };
    ASSERT_TRUE(trdtest::PumpUntil([&] { return sends().size() == 100; }));
    const auto calls = sends();
    std::vector<std::string> texts;
    for (const auto& c : calls) texts.push_back(c.text);
    EXPECT_EQ(texts, expected);
    for (const auto& c : calls) {
        EXPECT_EQ(c.thread, calls[0].thread);
        EXPECT_NE(c.thread, uiThread);
        EXPECT_NE(c.thread, avThread);
    }
}

TEST_F(AVServiceTest, CustomMessageCallersReturnAtOnceWhileTheSdkHoldsASend) {
    sdk->HoldCustomSends(true);
    av->SendCustomMessage(Custom("first"), 0);
    // Ensures that the first send is inside the SDK before the others are queued behind it.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return sdk->CustomSendsInside() == 1; }));
    // The SDK holds the first send: the next callers still return, and their messages wait their turn.
    av->SendCustomMessage(Custom("second"), 1);
    av->SendC2CCustomMessage("bob", Custom("third"), 2);
    av->SendCustomMessage(Custom("fourth"), 3);
    // A send is recorded when it enters the SDK, so the held first message already counts.
    EXPECT_EQ(sdk->CallsOf("SendCustomMessage").size(), 1u);
    EXPECT_TRUE(sdk->CallsOf("SendC2CCustomMessage").empty());
    sdk->HoldCustomSends(false);
    // The third of these is "fourth", the last message queued, so by then the one to bob must have
    // been recorded too.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return sdk->CallsOf("SendCustomMessage").size() == 3; }));
    std::vector<std::string> texts;
    for (const auto& c : sdk->CallRecords())
        if (c.text.rfind("SendC", 0) == 0) texts.push_back(c.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"SendCustomMessage(first,0)", "SendCustomMessage(second,1)",
                                               "SendC2CCustomMessage(bob,third,2)", "SendCustomMessage(fourth,3)"}));
}

TEST_F(AVServiceTest, UnloadWithCustomMessagesPendingDropsTheUnsentAndWaitsForTheOneInHand) {
    LogCapture log;
    sdk->HoldCustomSends(true);
    for (int i = 0; i < 5; ++i) av->SendCustomMessage(Custom("m" + std::to_string(i)), 0);
    // With one of the five messages in hand, exactly four are left to drop, the number expected in
    // the log.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return sdk->CustomSendsInside() == 1; }));
    // The SDK lets the send in hand go only once the unload has dropped the others; the unload waits for it.
    std::thread releaser([&] {
        for (int i = 0; i < 20000 && !log.Contains("4 unsent message(s) dropped"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sdk->HoldCustomSends(false);
    });
    ModuleManager::Free();
    // Joined before the checks, and before `log`, which the thread reads by reference, goes out of
    // scope.
    releaser.join();
    EXPECT_TRUE(log.Contains("4 unsent message(s) dropped"));
    EXPECT_EQ(sdk->CustomSendsInside(), 0);
    // The SDK was released only once the send in hand had returned.
    EXPECT_EQ(sdk->CustomSendsInsideAtRelease(), 0);
    const auto sends = sdk->CallsOf("SendCustomMessage");
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].text, "SendCustomMessage(m0,0)");
    const auto calls = sdk->Calls();
    const auto release = std::find(calls.begin(), calls.end(), "Release()");
    const auto sent = std::find(calls.begin(), calls.end(), "SendCustomMessage(m0,0)");
    ASSERT_NE(release, calls.end());
    // Both positions come from the same call list, so the smaller one happened first: the send was
    // recorded before the SDK's release.
    EXPECT_LT(sent - calls.begin(), release - calls.begin());
}

}  // namespace
}  // namespace avtest
