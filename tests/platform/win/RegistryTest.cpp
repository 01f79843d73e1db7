// The registry store's ANSI calls: names and string data in the ANSI code page, typed values, counts, writing only
// through a key opened for it, and scripted failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win/Registry.h"

namespace {

class RegistryTest : public ::testing::Test {
protected:
    // Empties the store after each test, also after one that an ASSERT ended early, so no key,
    // value or scripted failure has to be undone by the tests themselves.
    void TearDown() override { win::test::ClearRegistry(); }
};

TEST_F(RegistryTest, AnsiCallsSeeNamesAndStringsInTheAnsiCodePage) {
    // The path is stored as "Soft" and opened below as "soft", so the open succeeds only if key
    // names are matched without regard to case.
    win::test::SetRegistryString(win::HKEY_LOCAL_MACHINE, L"Soft\\声卡", L"名称", L"扬声器");
    win::test::SetRegistryValue(win::HKEY_LOCAL_MACHINE, L"Soft\\声卡", L"raw", win::REG_BINARY, {1, 2, 3});
    win::HKEY soft = nullptr;
    ASSERT_EQ(win::ERROR_SUCCESS, win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, "soft", 0, win::KEY_READ, &soft));
    char name[260] = {};
    // The length goes in as the buffer's capacity and comes back as the name's length in bytes
    // without its terminator: two characters of two GBK bytes each give 4.
    win::DWORD length = sizeof(name);
    ASSERT_EQ(win::ERROR_SUCCESS, win::RegEnumKeyExA(soft, 0, name, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::string("\xC9\xF9\xBF\xA8"), name);  // "声卡" in GBK
    EXPECT_EQ(4u, length);
    win::HKEY card = nullptr;
    ASSERT_EQ(win::ERROR_SUCCESS, win::RegOpenKeyExA(soft, name, 0, win::KEY_READ, &card));
    // Starts at 9 so that the 0 expected below must have been written by the call and cannot be a
    // leftover.
    win::DWORD subKeys = 9, values = 0;
    ASSERT_EQ(win::ERROR_SUCCESS, win::RegQueryInfoKeyA(card, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                                        &values, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, subKeys);
    EXPECT_EQ(2u, values);
    // Listed in the order the enumeration gives, which is not the order of setting: "raw" was set
    // second but comes first. String data is counted with its terminator, so three characters of
    // two bytes and one zero make 7 bytes, while binary data comes back unchanged.
    struct Expected {
        std::string name;
        win::DWORD type;
        std::vector<win::BYTE> data;
    } expected[] = {{"raw", win::REG_BINARY, {1, 2, 3}},
                    {"\xC3\xFB\xB3\xC6", win::REG_SZ, {0xD1, 0xEF, 0xC9, 0xF9, 0xC6, 0xF7, 0}}};
    for (win::DWORD i = 0; i < 2; ++i) {
        char valueName[260] = {};
        win::BYTE data[260] = {};
        // Both lengths are overwritten by each call, so they are set back to the full capacity on
        // every turn of the loop.
        win::DWORD nameLength = sizeof(valueName), dataLength = sizeof(data), type = 0;
        ASSERT_EQ(win::ERROR_SUCCESS,
                  win::RegEnumValueA(card, i, valueName, &nameLength, nullptr, &type, data, &dataLength));
        EXPECT_EQ(expected[i].name, valueName);
        EXPECT_EQ(expected[i].type, type);
        EXPECT_EQ(expected[i].data, std::vector<win::BYTE>(data, data + dataLength));
    }
    // "raw" needs four bytes with its terminator and only two are offered, so the call answers
    // that there is more data.
    char small[2];
    win::DWORD smallLength = sizeof(small);
    EXPECT_EQ(win::ERROR_MORE_DATA,
              win::RegEnumValueA(card, 0, small, &smallLength, nullptr, nullptr, nullptr, nullptr));
    // Index 2 is one past the last of the two values, which is how a caller's enumeration loop
    // learns to end.
    EXPECT_EQ(win::ERROR_NO_MORE_ITEMS,
              win::RegEnumValueA(card, 2, small, &smallLength, nullptr, nullptr, nullptr, nullptr));
    win::RegCloseKey(card);
    win::RegCloseKey(soft);
    EXPECT_EQ(0, win::test::OpenRegistryKeys());
}

TEST_F(RegistryTest, WritesNeedSetValueAccessAndKeepTheirType) {
    win::test::SetRegistryString(win::HKEY_LOCAL_MACHINE, L"Soft", L"", L"");
    const win::BYTE word[] = {3, 0, 0, 0};
    win::HKEY readOnly = nullptr;
    ASSERT_EQ(win::ERROR_SUCCESS, win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, "Soft", 0, win::KEY_READ, &readOnly));
    // The right to write belongs to the handle, not to the key: the same write to the same key
    // succeeds below through a handle opened with KEY_SET_VALUE.
    EXPECT_EQ(win::ERROR_ACCESS_DENIED, win::RegSetValueExA(readOnly, "v", 0, win::REG_DWORD, word, 4));
    win::RegCloseKey(readOnly);
    win::HKEY writable = nullptr;
    ASSERT_EQ(win::ERROR_SUCCESS,
              win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, "Soft", 0,
                                 win::KEY_READ | win::KEY_SET_VALUE | win::KEY_WOW64_64KEY, &writable));
    // A REG_DWORD must carry exactly its 4 bytes. With 3 the call is refused before any access
    // question, since this handle may write.
    EXPECT_EQ(win::ERROR_INVALID_PARAMETER, win::RegSetValueExA(writable, "v", 0, win::REG_DWORD, word, 3));
    EXPECT_EQ(win::ERROR_SUCCESS, win::RegSetValueExA(writable, "v", 0, win::REG_DWORD, word, 4));
    // Scripts error 5 for the value named "blocked". The call hands that code back, and the last
    // check shows that nothing was stored.
    win::test::FailRegistryCall("RegSetValueExA", 5, "blocked");
    EXPECT_EQ(5, win::RegSetValueExA(writable, "blocked", 0, win::REG_DWORD, word, 4));
    win::RegCloseKey(writable);
    // Read back with both names in the other case, after the handle is closed, so the value lives
    // in the store and not in the handle.
    std::optional<win::test::RegistryValue> stored =
        win::test::GetRegistryValue(win::HKEY_LOCAL_MACHINE, L"soft", L"V");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(win::REG_DWORD, stored->type);
    EXPECT_EQ(std::vector<win::BYTE>(word, word + 4), stored->data);
    EXPECT_FALSE(win::test::GetRegistryValue(win::HKEY_LOCAL_MACHINE, L"soft", L"blocked").has_value());
}

}  // namespace
