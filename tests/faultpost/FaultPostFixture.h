// Shared fixture of the crash-report sender's tests: a temporary program folder (a copy of `faultpost`, the
// stand-in `vklive`, `config/app.config`, the log folders, "crash.mini.dmp"), the temporary folder pointed at the
// test's own, archive reading with minizip's unzip functions, and the debugger output captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/ZipEntries.h"
#include "win/DebugOutput.h"

namespace fptest {

using vktest::EntryNames;
using vktest::FindEntry;
using vktest::ReadZip;
using vktest::ZipEntry;

// Writes a file (parent folders made).
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// Names in a folder (sorted), "." and ".." left out; empty when missing.
std::vector<std::string> ListDir(const std::string& dir);

class FaultPostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The program folder, ending without "/".
    const std::string& ProgDir() const { return prog_; }
    std::string ExePath() const { return prog_ + "/faultpost"; }
    // The temporary folder the sender sees ($TMPDIR), ending without "/".
    const std::string& TmpDir() const { return tmp_; }
    std::string CrashDir() const { return tmp_ + "/Quibra/Crash"; }
    std::string VersionZip(const std::string& version) const { return CrashDir() + "/CrashRpt_V" + version + ".zip"; }
    // The arguments the stand-in client recorded, one run after the other ("--" between runs).
    std::vector<std::string> ClientRuns() const;
    std::string ClientRecordPath() const { return root_->Path() + "/vklive_args.txt"; }

    // Lays out the client's files: logs, the dump, systeminfo.txt, and app.config with `configLines`.
    void LayOutClientFiles(const std::string& configLines);
    void WriteConfig(const std::string& configLines);
    // Copies the dialog's resources into the program folder.
    void InstallResources();
    // Temporary zips ("~*.zip") left in the crash folder.
    std::vector<std::string> LeftTempZips() const;
    // Debugger lines so far, as UTF-8.
    std::vector<std::string> Lines() const;
    bool HasLine(const std::string& line) const;
    bool HasLineStartingWith(const std::string& prefix) const;

    std::unique_ptr<vktest::TempDir> root_;
    std::string prog_;
    std::string tmp_;
    std::string oldTmp_;
    bool hadTmp_ = false;
    std::string oldRun_;
    bool hadRun_ = false;
    std::unique_ptr<win::DebugOutputCapture> capture_;
};

}  // namespace fptest
