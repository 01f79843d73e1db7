// The speaker check before a core-road publish: the microphone boost parts of the default capture endpoint's path go
// to their minimum, the speaker configuration decides whether the speakers' format is fixed, and the fix writes its
// five values only on the render endpoint named "扬声器".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/DeviceTopology.h"
#include "audio/DirectSound.h"
#include "libonair/LogCapture.h"
#include "libonair/SdkProbe.h"
#include "win/Com.h"
#include "win/Registry.h"
#include "win/Version.h"
#include "win/Wow64.h"

namespace {

using onair_test::LogCapture;
using onair_test::SdkProbe;

// Runs the microphone boost, speaker configuration and registry routines of SdkProbe against
// scripted audio devices, registry and system version. A test sets up a topology or render
// endpoints, calls one static routine, and reads back the levels, registry values and log lines.
// speakerCheck joins the parts: the registry fix runs only when the configuration counts as
// several speakers. The scripted state lies outside the fixture, so TearDown resets it. The counts
// of COM initialisations and open registry keys must be back at zero after failures too.
const std::wstring kRender = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render";
// "扬声器" as the registry's wide text (the store keeps strings as wide text; the ANSI calls read them as GBK).
const std::wstring kSpeakers = L"扬声器";
// The value under an endpoint's Properties key that holds its name; the fix compares it with
// kSpeakers.
const std::wstring kNameValue = L"{a45c254e-df1c-4efd-8020-67d146a850e0},2";
// The order matters: entry i belongs to expected[i] and types[i] in the fix test, where entries 2
// and 3 are the two DWORD values.
const std::wstring kValueNames[] = {
    L"{f19f064d-082c-4e27-bc73-6882a1bb8e4c},0", L"{e4870e26-3cc5-4cd2-ba46-ca0a9a70ed04},0",
    L"{1da5d803-d492-4edd-8c23-e0c0ffee7f0e},3", L"{1da5d803-d492-4edd-8c23-e0c0ffee7f0e},6",
    L"{3d6e1656-2e50-4c4c-8d85-d0acae3c6c68},2"};

// Equal limits mean a part without a volume control, so the default 0 and 0 gives one that has no
// level to set, as the mute part does.
audio::TopologyPartSpec Subunit(const std::string& name, float minDb = 0, float maxDb = 0) {
    audio::TopologyPartSpec spec;
    spec.name = name;
    spec.hasVolume = minDb != maxDb;
    spec.minDb = minDb;
    spec.maxDb = maxDb;
    spec.stepDb = 0.5f;
    return spec;
}

audio::TopologyPartSpec Connector(const std::string& name) {
    audio::TopologyPartSpec spec;
    spec.name = name;
    spec.connector = true;
    return spec;
}

// Writes each word with its low byte first, as the registry data is compared byte by byte:
// 0x0000BB80 becomes 80 BB 00 00.
std::vector<win::BYTE> Words(std::initializer_list<uint32_t> words) {
    std::vector<win::BYTE> bytes;
    for (uint32_t w : words) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<win::BYTE>(w >> shift));
    }
    return bytes;
}

// Writes the name only, so the five values are absent until the fix puts them there.
void AddRenderEndpoint(const std::wstring& key, const std::wstring& friendlyName) {
    win::test::SetRegistryString(win::HKEY_LOCAL_MACHINE, kRender + L"\\" + key + L"\\Properties", kNameValue,
                                 friendlyName);
}

class SdkSpeakerCheckTest : public ::testing::Test {
protected:
    // Includes the system version and the Wow64 script, since a test that left an old system or a
    // missing Wow64 behind would make the fix refuse in the next one.
    void TearDown() override {
        audio::test::ResetTopology();
        audio::test::ResetDirectSound();
        win::test::ClearRegistry();
        win::ResetOsVersionForTest();
        win::test::ScriptWow64(win::test::Wow64Script::Native64);
    }
};

TEST_F(SdkSpeakerCheckTest, OnlyBoostPartsGoToTheirMinimumAcrossAConnector) {
    // Two parts on either side of the connector pair are microphone boosts by name. "音量" and
    // "其他增强" have a range as well but must be left alone: a volume range, or "增强" without the
    // microphone in front, is not enough.
    audio::test::SetEndpointTopology(
        "mic-1", audio::eCapture,
        {Connector("Mic in"), Subunit("音量", -12, 12), Subunit("麦克风增强", 0, 30), Subunit("静音"),
         Connector("to mixer"), Connector("mixer in"), Subunit("麦克风加强", -10, 20), Subunit("其他增强", 0, 10)});
    LogCapture log;
    SdkProbe::setMicBoostToMinimum();
    const std::vector<std::pair<std::string, float>> levels = audio::test::LevelsSet();
    ASSERT_EQ(2u, levels.size());
    // Each part goes to its own minimum, 0 for the first and -10 for the second, not to a fixed 0.
    EXPECT_EQ(std::make_pair(std::string("麦克风增强"), 0.0f), levels[0]);
    EXPECT_EQ(std::make_pair(std::string("麦克风加强"), -10.0f), levels[1]);
    EXPECT_EQ(2u, log.Count("find mic enhancement to set."));
    EXPECT_EQ(0, win::ComInitCount());
}

TEST_F(SdkSpeakerCheckTest, EachFailingStepEndsTheWalkWithItsLine) {
    struct Case {
        const char* call;
        const char* line;
        // How many boosts were set before the failure; a level already set is not taken back.
        size_t levels;
    } cases[] = {
        {"CoCreateInstance", "Couldn't get device enumerator: hr = 0x80004005", 0},
        {"GetDefaultAudioEndpoint", "Couldn't get default audioendpoint: hr = 0x80004005", 0},
        {"Activate", "Couldn't activite devicetopology: hr = 0x80004005", 0},
        {"GetConnector", "Couldn't get connector: hr = 0x80004005", 0},
        {"GetConnectedTo", "get connectored to err = 0x80004005", 0},
        {"QueryPart", "query part interface err = 0x80004005", 0},
        {"EnumPartsOutgoing", "enum parts outgoing err = 0x80004005", 0},
        {"GetPart", "get part err = 0x80004005", 0},
        {"QueryConnector", "query connector interface err = 0x80004005", 1},  // the boost before the connector
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Starts each case afresh, so that levels set in the case before are not counted again.
        audio::test::ResetTopology();
        audio::test::SetEndpointTopology("mic-1", audio::eCapture,
                                         {Connector("in"), Subunit("麦克风增强", 0, 30), Connector("out"),
                                          Connector("next"), Subunit("麦克风加强", 0, 10)});
        audio::test::FailTopologyCall(c.call, win::E_FAIL);
        LogCapture log;
        SdkProbe::setMicBoostToMinimum();
        EXPECT_TRUE(log.Contains(c.line));
        EXPECT_EQ(c.levels, audio::test::LevelsSet().size());
        // The early ends have to release COM just as the full walk does.
        EXPECT_EQ(0, win::ComInitCount());
    }
    audio::test::ResetTopology();  // no default capture endpoint
    LogCapture log;
    SdkProbe::setMicBoostToMinimum();
    EXPECT_TRUE(log.Contains("Couldn't get default audioendpoint: hr = 0x80070490"));
    win::test::FailNextCoInitialize(win::MakeHResult(0x80010106u));
    SdkProbe::setMicBoostToMinimum();
    EXPECT_TRUE(log.Contains("Failed CoInitializeEx: hr = 0x80010106"));
    // A failed CoInitializeEx must not be paired with an uninitialise, which would take the count
    // below zero.
    EXPECT_EQ(0, win::ComInitCount());
}

TEST_F(SdkSpeakerCheckTest, SpeakerConfigurationsBelowTenCountAsSeveralSpeakers) {
    struct Case {
        win::DWORD config;
        // The whole value is compared with ten, not its low part: 0x00140004 ends in 4 but is
        // 1310724 and so does not count as several.
        bool several;
    } cases[] = {{2, true}, {4, true}, {9, true}, {10, false}, {0x00140004, false}};
    for (const Case& c : cases) {
        audio::test::SetSpeakerConfig(c.config);
        EXPECT_EQ(c.several, SdkProbe::hasMultiSpeakerConfig()) << c.config;
    }
    LogCapture log;
    audio::test::FailDirectSoundCall("GetSpeakerConfig", win::E_FAIL);
    // A configuration that cannot be read counts as not several, which keeps speakerCheck from
    // touching the registry.
    EXPECT_FALSE(SdkProbe::hasMultiSpeakerConfig());
    EXPECT_TRUE(log.Contains("can't get speaker config."));
    audio::test::FailDirectSoundCall("DirectSoundCreate", win::E_FAIL);
    EXPECT_FALSE(SdkProbe::hasMultiSpeakerConfig());
    EXPECT_TRUE(log.Contains("#speaker check- create sound fail"));
}

TEST_F(SdkSpeakerCheckTest, FixWritesTheFiveValuesOnTheSpeakersEndpointOnly) {
    win::SetOsVersionForTest(10, 0);
    AddRenderEndpoint(L"{0.0.0.00000000}.{aaaa}", L"耳机");
    // Two endpoints bear the speakers' name. Only the first, bbbb, is to be written; the search
    // ends there and cccc stays as it was.
    AddRenderEndpoint(L"{0.0.0.00000000}.{bbbb}", kSpeakers);
    AddRenderEndpoint(L"{0.0.0.00000000}.{cccc}", kSpeakers);
    LogCapture log;
    EXPECT_TRUE(SdkProbe::fixSpeakerFormat());
    EXPECT_TRUE(log.Contains("#detecting win10 for speackers detecting."));
    // Counts all endpoints under Render, whatever their names.
    EXPECT_TRUE(log.Contains("#Reg> render sub key :3"));
    const std::wstring fixed = kRender + L"\\{0.0.0.00000000}.{bbbb}\\Properties";
    // In the order of kValueNames: the three binary values are twelve words, 48 bytes each, and
    // the two DWORDs hold 3. The first binary value differs from the other two in more than its
    // first word: it has 0x00180016, 3, 1 where they have 0x00200016, 3, 3.
    const std::vector<std::vector<win::BYTE>> expected = {
        Words({0x4D590041, 1, 0x0002FFFE, 0x0000BB80, 0x0005DC00, 0x00200008, 0x00180016, 3, 1, 0x00100000, 0xAA000080,
               0x719B3800}),
        Words({0x00040041, 1, 0x0002FFFE, 0x0000BB80, 0x0005DC00, 0x00200008, 0x00200016, 3, 3, 0x00100000, 0xAA000080,
               0x719B3800}),
        Words({3}),
        Words({3}),
        Words({0x00020041, 1, 0x0002FFFE, 0x0000BB80, 0x0005DC00, 0x00200008, 0x00200016, 3, 3, 0x00100000, 0xAA000080,
               0x719B3800}),
    };
    const win::DWORD types[] = {win::REG_BINARY, win::REG_BINARY, win::REG_DWORD, win::REG_DWORD, win::REG_BINARY};
    for (size_t i = 0; i < 5; ++i) {
        std::optional<win::test::RegistryValue> value =
            win::test::GetRegistryValue(win::HKEY_LOCAL_MACHINE, fixed, kValueNames[i]);
        ASSERT_TRUE(value.has_value()) << i;
        EXPECT_EQ(types[i], value->type) << i;
        EXPECT_EQ(expected[i], value->data) << i;
        for (const wchar_t* other : {L"{0.0.0.00000000}.{aaaa}", L"{0.0.0.00000000}.{cccc}"}) {
            EXPECT_FALSE(win::test::GetRegistryValue(win::HKEY_LOCAL_MACHINE, kRender + L"\\" + other + L"\\Properties",
                                                     kValueNames[i]));
        }
    }
    EXPECT_EQ(0, win::test::OpenRegistryKeys());
}

TEST_F(SdkSpeakerCheckTest, FixRefusesOtherSystemsAndEndsEachFailureWithItsLine) {
    // Version 6.2 is refused before anything is written, although a matching endpoint exists.
    win::SetOsVersionForTest(6, 2);
    AddRenderEndpoint(L"{e1}", kSpeakers);
    LogCapture log;
    EXPECT_FALSE(SdkProbe::fixSpeakerFormat());
    EXPECT_TRUE(log.Contains("#not support for mutil speackers detecting."));
    EXPECT_FALSE(win::test::GetRegistryValue(win::HKEY_LOCAL_MACHINE, kRender + L"\\{e1}\\Properties", kValueNames[0]));

    // Version 6.1 is accepted, so the failures below come from the registry calls and not from the
    // version.
    win::SetOsVersionForTest(6, 1);
    struct Case {
        const char* call;
        // Narrows the failure to one key or value, as the same call is made for several: "Render"
        // and "Properties" tell the two RegOpenKeyExA rows apart.
        const char* subject;
        const char* line;
    } cases[] = {
        {"RegSetValueExA", "{f19f064d-082c-4e27-bc73-6882a1bb8e4c},0", "#Reg> set value1(0) fail."},
        {"RegSetValueExA", "{e4870e26-3cc5-4cd2-ba46-ca0a9a70ed04},0", "#Reg> set value2(0) fail."},
        {"RegSetValueExA", "{1da5d803-d492-4edd-8c23-e0c0ffee7f0e},3", "#Reg> set value(3) fail."},
        {"RegSetValueExA", "{1da5d803-d492-4edd-8c23-e0c0ffee7f0e},6", "#Reg> set value(6) fail."},
        {"RegSetValueExA", "{3d6e1656-2e50-4c4c-8d85-d0acae3c6c68},2", "#Reg> set valu2(2) fail."},
        {"RegOpenKeyExA", "Render", "#Reg> open audio render fail."},
        {"RegQueryInfoKeyA", "Render", "#Reg> query render key info fail"},
        {"RegEnumKeyExA", "Render", "#Reg> enum sub key fail"},
        {"RegOpenKeyExA", "Properties", "#Reg> open render properties fial"},
        {"RegQueryInfoKeyA", "Properties", "#Reg> query render sub key info fail"},
        {"RegEnumValueA", "Properties", "#Reg> there are not render target key."},  // unreadable values are skipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A row that fails at a later value may have written the earlier ones, so each row begins
        // with an empty registry and one endpoint.
        win::test::ClearRegistry();
        AddRenderEndpoint(L"{e1}", kSpeakers);
        win::test::FailRegistryCall(c.call, 5, c.subject);
        LogCapture caseLog;
        EXPECT_FALSE(SdkProbe::fixSpeakerFormat());
        EXPECT_TRUE(caseLog.Contains(c.line));
        EXPECT_TRUE(caseLog.Contains("#detecting win7 for speackers detecting."));
        // Whichever step fails, the keys opened up to then have to be closed.
        EXPECT_EQ(0, win::test::OpenRegistryKeys());
    }

    win::test::ClearRegistry();
    // Creates the Render key itself without an endpoint below it, so the open succeeds and the
    // count of sub keys is 0.
    win::test::SetRegistryString(win::HKEY_LOCAL_MACHINE, kRender, L"", L"");
    log.Clear();
    EXPECT_FALSE(SdkProbe::fixSpeakerFormat());
    EXPECT_TRUE(log.Contains("#Reg> render sub key == 0"));
    // Without the Wow64 call the system is taken as not 64-bit, and the fix answers false although
    // the version is still an accepted one.
    win::test::ScriptWow64(win::test::Wow64Script::Missing);
    EXPECT_FALSE(SdkProbe::fixSpeakerFormat());
    EXPECT_TRUE(log.Contains("#Is not 64bit system, do not speaker set."));
}

TEST_F(SdkSpeakerCheckTest, CheckFixesTheFormatOnlyWhenSeveralSpeakersAreConfigured) {
    AddRenderEndpoint(L"{e1}", kSpeakers);
    const std::wstring properties = kRender + L"\\{e1}\\Properties";
    audio::test::SetSpeakerConfig(0x00140004);
    SdkProbe::speakerCheck();
    // One of the five values is enough as a witness here; the fix test checks them all.
    EXPECT_FALSE(win::test::GetRegistryValue(win::HKEY_LOCAL_MACHINE, properties, kValueNames[2]));
    // 4 is below ten and counts as several speakers, so the same endpoint is now written.
    audio::test::SetSpeakerConfig(4);
    SdkProbe::speakerCheck();
    EXPECT_TRUE(win::test::GetRegistryValue(win::HKEY_LOCAL_MACHINE, properties, kValueNames[2]));
}

}  // namespace
