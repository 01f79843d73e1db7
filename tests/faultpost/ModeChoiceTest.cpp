// Mode choice by command line, the start-up lines, and the temporary zip deleted on every path.
#include <gtest/gtest.h>

#include "FaultPost.h"
#include "FaultPostFixture.h"

namespace fptest {
namespace {

// Checks the command line at two levels. The first test passes strings to ParseSwitches and the
// result to ChooseMode, without running the program. The second calls RunFaultPost in this process
// with short argument lists, looks for left-over temporary zips after each run, and at the end
// searches the debugger lines, which have piled up over all the runs.
class ModeChoiceTest : public FaultPostTest {};

TEST_F(ModeChoiceTest, CommandLinesChooseTheirModes) {
    // Crash mode needs both numbers of "-sw" to be non-zero: "-sw:0:7" chooses no mode, and
    // "-sw:1a2b:0 -rpt:4" falls through to report mode.
    struct Case {
        const char* cmdLine;
        FaultPostMode mode;
        const char* version;
    } cases[] = {
        {"-sw:1a2b:7 -v:5.3.4.138", FaultPostMode::Crash, "5.3.4.138"},
        {"\"/opt/q/faultpost\" -v:5.3.4.138 -sw:ff:3", FaultPostMode::Crash, "5.3.4.138"},
        {"-rpt:a -v:5.3.4.138", FaultPostMode::Report, "5.3.4.138"},
        {"-rpt:0", FaultPostMode::Report, ""},
        {"-zip:1 -frp:5 -sw:6 -js:40 ", FaultPostMode::Zip, ""},
        {"", FaultPostMode::None, ""},
        {"-n", FaultPostMode::None, ""},
        {"-sw:1a2b:0 -v:1.2", FaultPostMode::None, "1.2"},
        {"-sw:0:7", FaultPostMode::None, ""},
        {"-sw:1a2b:0 -rpt:4", FaultPostMode::Report, ""},
        {"-zip:0 -frp:5 -sw:6 -js:40", FaultPostMode::None, ""},
        {"-v:abc", FaultPostMode::None, ""},
    };
    for (const auto& c : cases) {
        FaultPostSwitches s = ParseSwitches(c.cmdLine);
        EXPECT_EQ(ChooseMode(s), c.mode) << c.cmdLine;
        EXPECT_EQ(s.version, c.version) << c.cmdLine;
    }
    FaultPostSwitches crash = ParseSwitches("-sw:1a2b:7");
    EXPECT_EQ(crash.clientPid, 0x1a2bu);
    EXPECT_EQ(crash.finishEvent, 7u);
    FaultPostSwitches zip = ParseSwitches("-zip:1 -frp:15 -sw:16 -js:40 ");
    // Decimal here, though the crash form of "-sw" is hexadecimal: 16 stays 16 and is not read as
    // 22.
    EXPECT_EQ(zip.jobPipe, 15u);
    EXPECT_EQ(zip.zipEvent, 16u);
    EXPECT_EQ(zip.jobLength, 40);
    // A number too large to hold gives 0, not a wrapped value.
    EXPECT_EQ(ParseSwitches("-zip:1 -js:99999999999999999999999").jobLength, 0);
}

TEST_F(ModeChoiceTest, EveryRunPrintsItsPathsExitsZeroAndDeletesItsTemporaryZip) {
    const char* lines[][3] = {
        {"", "", ""},       {"-v:5.3.4.138", "", ""},      {"-sw:1a2b:0", "-v:1.0", ""},
        {"-zip:0", "", ""}, {"-zip:1", "-frp:0", "-sw:0"}, {"-rpt:0", "-v:2.0", ""},  // no version zip: ends at once
    };
    for (const auto& l : lines) {
        std::vector<std::string> args = {ExePath()};
        // Empty slots only pad the rows; passed on, they would become empty arguments.
        for (const char* a : l)
            if (*a) args.push_back(a);
        EXPECT_EQ(RunFaultPost(args, {ExePath()}), 0);
        EXPECT_TRUE(LeftTempZips().empty()) << l[0];
    }
    EXPECT_TRUE(HasLine("lpCmdLine = -sw:1a2b:0 -v:1.0"));
    EXPECT_TRUE(HasLine("strVersion = 5.3.4.138"));
    // Comes from a run without a version, so the name goes straight from the V to the ending.
    EXPECT_TRUE(HasLine("zipfile = " + TmpDir() + "/Quibra/Crash/CrashRpt_V.zip"));
    EXPECT_TRUE(HasLineStartingWith("tmpfile = " + TmpDir() + "/Quibra/Crash/~"));
    EXPECT_TRUE(HasLine("zipfile is not exist"));
}

}  // namespace
}  // namespace fptest
