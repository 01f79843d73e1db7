// The sender's test fixture and archive reader.
#include "FaultPostFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "MainApp.h"
#include "base/TextConv.h"

namespace fs = std::filesystem;

namespace fptest {

// Gives each test a sandbox of its own and the helpers to fill and inspect it. SetUp makes one
// temporary root, puts the program, temporary and runtime folders beneath it and points the
// environment there, so that code under test and the processes it starts look inside it. TearDown
// first drops the capture and the observer, then restores the environment, and deletes the root
// last. Reading a missing file or listing a missing folder gives an empty result, so tests can ask
// before anything was written.
void WriteFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow a final link, so even a dangling link counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // With an error code a missing folder yields no entries instead of throwing. The order on disk
    // is unspecified, hence the sort.
    for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void FaultPostTest::SetUp() {
    root_ = std::make_unique<vktest::TempDir>("faultpost");
    // A blank in the folder name: the report-mode start needs no quoting.
    prog_ = root_->Path() + "/prog dir";
    tmp_ = root_->Path() + "/tmp";
    fs::create_directories(prog_);
    fs::create_directories(tmp_);
    ::chmod(tmp_.c_str(), 0700);
    // A copy, not a link: the program finds its folder through /proc/self/exe.
    fs::copy_file(FAULTPOST_BIN, ExePath());
    fs::copy_file(VKLIVE_STANDIN_BIN, prog_ + "/vklive");
    const char* old = std::getenv("TMPDIR");
    hadTmp_ = old != nullptr;
    // Copied because the pointer from getenv may not survive the setenv below; the flag keeps an
    // unset variable apart from an empty one.
    if (old) oldTmp_ = old;
    ::setenv("TMPDIR", tmp_.c_str(), 1);
    // Report mode's one-process lock lives in the runtime folder: each test has its own, as tests run in parallel.
    const char* oldRun = std::getenv("XDG_RUNTIME_DIR");
    hadRun_ = oldRun != nullptr;
    if (oldRun) oldRun_ = oldRun;
    const std::string run = root_->Path() + "/run";
    fs::create_directories(run);
    ::chmod(run.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    ::setenv("FAULTPOST_TEST_RECORD", ClientRecordPath().c_str(), 1);
    capture_ = std::make_unique<win::DebugOutputCapture>();
    MainApp::Instance().ResetForTest();
    MainApp::Instance().SetDialogObserver(nullptr);
}

void FaultPostTest::TearDown() {
    capture_.reset();
    // Observers capture the fixture and the test's locals, so none may stay in the singleton after
    // the test.
    MainApp::Instance().SetDialogObserver(nullptr);
    MainApp::Instance().ResetForTest();
    if (hadTmp_) {
        ::setenv("TMPDIR", oldTmp_.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    ::unsetenv("FAULTPOST_TEST_RECORD");
    if (hadRun_) {
        ::setenv("XDG_RUNTIME_DIR", oldRun_.c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    // The crash flow changes into the program folder.
    std::error_code ec;
    // Done after TMPDIR is restored, so the target is the outer temporary folder, and before the
    // root is deleted, so the process is not left in a removed folder.
    fs::current_path(fs::temp_directory_path(ec), ec);
    root_.reset();
}

std::vector<std::string> FaultPostTest::ClientRuns() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(ClientRecordPath()));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

void FaultPostTest::WriteConfig(const std::string& configLines) {
    WriteFile(prog_ + "/config/app.config", configLines);
}

void FaultPostTest::LayOutClientFiles(const std::string& configLines) {
    WriteConfig(configLines);
    WriteFile(prog_ + "/log/20261213_101010.log", "old client log");
    WriteFile(prog_ + "/log/20261214_090000.log", "newest client log");
    WriteFile(prog_ + "/log/ytx_log/EcClient_20261214093015.log", "ecsdk log");
    WriteFile(prog_ + "/log/ytx_log/EcClient_20261201000000.log", "older ecsdk log");
    WriteFile(prog_ + "/log/ytx_log/20261214_093015_7_ecmediaConsole.log", "media log");
    WriteFile(prog_ + "/log/ytx_log/20261214_093015_7", "media companion");
    WriteFile(prog_ + "/log/vkSdk/imsdk_20261214.log", "im sdk log");
    WriteFile(prog_ + "/log/vkSdk/vksdk_20261214.log", "live sdk log");
    WriteFile(prog_ + "/log/wbsslog/wbss.log", "whiteboard log");
    // The length is explicit because the text holds a zero byte: 4 + 1 + 10 = 15, where a plain
    // literal would stop after MDMP.
    WriteFile(prog_ + "/crash.mini.dmp", std::string("MDMP\0dump bytes", 15));
    WriteFile(prog_ + "/systeminfo.txt", "system information");
}

void FaultPostTest::InstallResources() {
    // No overwrite option is given, so copying onto files already there throws; the folder has to
    // be removed before a second call.
    fs::copy(FAULTPOST_RES_DIR, prog_ + "/" + MainApp::kResourceFolder, fs::copy_options::recursive);
}

std::vector<std::string> FaultPostTest::LeftTempZips() const {
    std::vector<std::string> out;
    // The name "~a.zip" counts and a lone "~" does not; the ending is not looked at. A missing
    // crash folder counts as nothing left.
    for (const auto& name : ListDir(CrashDir()))
        if (name.size() > 1 && name[0] == '~') out.push_back(name);
    return out;
}

std::vector<std::string> FaultPostTest::Lines() const {
    std::vector<std::string> out;
    for (const auto& w : capture_->Strings()) out.push_back(base::WideToUtf8(w));
    return out;
}

bool FaultPostTest::HasLine(const std::string& line) const {
    for (const auto& l : Lines())
        if (l == line) return true;
    return false;
}

// Serves lines whose tail varies, such as a temporary name: rfind from position 0 can match only
// at the start.
bool FaultPostTest::HasLineStartingWith(const std::string& prefix) const {
    for (const auto& l : Lines())
        if (l.rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace fptest
