/*
 * Runs the player detection service against an in-memory registry and real files in a temporary
 * folder. Detection tests write DisplayIcon values below the uninstall key, then call the
 * fixture's Detect, which copies the results and gives back each record's reference. The fixture
 * creates and loads the service after clearing the registry, and once the service is released it
 * checks that no icon or registry key is still open. The last test needs no fixture: it checks the
 * registry double itself, on whose Windows-like buffer rules the other tests rest.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Module/ModuleManager.h"
#include "Service/ProcDetect/ProcDetectService.h"
#include "Service/ProcDetect/ProcInfo.h"
#include "base/TextConv.h"
#include "win/Registry.h"
#include "win/ShellIcon.h"

namespace {

namespace fs = std::filesystem;

// WOW6432Node is where 64-bit Windows keeps the machine-wide entries of 32-bit programs; the tests
// use the same path below both roots.
const std::wstring kUninstall = L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

class ProcDetectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart. Tests within one
        // process reuse the same folder, so TearDown has to delete it.
        dir_ = fs::temp_directory_path() / ("vk_procdetect_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "qq");
        fs::create_directories(dir_ / "kugou");
        fs::create_directories(dir_ / "cloud");
        Touch(dir_ / "qq" / "QQMusic.exe");
        Touch(dir_ / "kugou" / "KuGou.exe");
        Touch(dir_ / "kugou" / "uninst.ico");
        Touch(dir_ / "cloud" / "cloudmusic.exe");
        win::test::ClearRegistry();
        service_ = ProcDetectService::Create();
        service_->Load();
    }
    void TearDown() override {
        service_->Release();
        win::test::ClearRegistry();
        fs::remove_all(dir_);
        // Both counters are read after the service is released, so a handle that outlives the
        // service fails the test that leaked it.
        EXPECT_EQ(win::test::LiveIcons(), 0);
        EXPECT_EQ(win::test::OpenRegistryKeys(), 0);
    }
    static void Touch(const fs::path& p) { std::ofstream(p) << "x"; }
    // The suffix goes straight after the path, so ",0" gives "...cloudmusic.exe,0", the
    // path-and-index form that DisplayIcon values may have.
    void Entry(win::HKEY root, const std::wstring& name, const fs::path& icon, const std::string& suffix = "") {
        win::test::SetRegistryString(root, kUninstall + L"\\" + name, L"DisplayIcon",
                                     base::Utf8ToWide(icon.string() + suffix));
    }
    struct Found {
        std::string display;
        std::string path;
        bool icon;
    };
    std::vector<Found> Detect() {
        std::vector<Found> out;
        for (ProcInfo* info : service_->GetInstalledPlayers()) {
            // The strings are copied and the icon is reduced to a flag before Release, so no
            // result refers to a record that may be gone.
            out.push_back({info->displayName, info->path, info->icon != nullptr});
            info->Release();
        }
        return out;
    }
    fs::path dir_;
    ProcDetectService* service_ = nullptr;
};

TEST_F(ProcDetectTest, MatchesByNameThenByFolderNeighbour) {
    Entry(win::HKEY_LOCAL_MACHINE, L"QQMusic", dir_ / "qq" / "QQMusic.exe");                 // exact path
    Entry(win::HKEY_LOCAL_MACHINE, L"CloudMusic", dir_ / "cloud" / "cloudmusic.exe", ",0");  // second pass
    Entry(win::HKEY_LOCAL_MACHINE, L"KuGou8", dir_ / "kugou" / "uninst.ico");                // neighbour
    Entry(win::HKEY_LOCAL_MACHINE, L"{0A1B-GUID}", dir_ / "qq" / "QQMusic.exe");             // never read
    // Neither this file nor its folder exists, so the entry adds nothing. Five entries thus give
    // three results; reading the GUID entry would have added a second QQMusic.
    Entry(win::HKEY_LOCAL_MACHINE, L"Other", dir_ / "nothing" / "x.exe");
    auto found = Detect();
    ASSERT_EQ(found.size(), 3u);
    // Subkeys come in name order: CloudMusic, KuGou8, Other, QQMusic.
    EXPECT_EQ(found[0].display, "网易云音乐");
    EXPECT_EQ(found[0].path, (dir_ / "cloud" / "cloudmusic.exe").string());  // lost ",0"
    EXPECT_EQ(found[1].display, "酷狗音乐");
    EXPECT_EQ(found[1].path, (dir_ / "kugou" / "KuGou.exe").string());
    EXPECT_EQ(found[2].display, "QQ音乐");
    EXPECT_EQ(found[2].path, (dir_ / "qq" / "QQMusic.exe").string());
    for (auto& f : found) EXPECT_TRUE(f.icon);
}

TEST_F(ProcDetectTest, BothRootsAreScannedAndMissingKeysGiveNothing) {
    EXPECT_TRUE(Detect().empty());
    Entry(win::HKEY_LOCAL_MACHINE, L"QQMusic", dir_ / "qq" / "QQMusic.exe");
    Entry(win::HKEY_CURRENT_USER, L"QQMusic", dir_ / "qq" / "QQMusic.exe");
    auto found = Detect();
    // The same player registered under both roots is reported twice: results are not merged by
    // path.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].display, "QQ音乐");
    EXPECT_EQ(found[1].display, "QQ音乐");
}

TEST_F(ProcDetectTest, NamePresentButFileMissingFallsToTheFolderPass) {
    // "QQMusic.exe" occurs in the text but the file is not there; the folder holds no player either.
    Entry(win::HKEY_LOCAL_MACHINE, L"Ghost", dir_ / "cloud" / "QQMusic.exe");
    auto found = Detect();
    ASSERT_EQ(found.size(), 1u);  // the folder's cloudmusic.exe is the neighbour found in the second pass
    EXPECT_EQ(found[0].display, "网易云音乐");
}

TEST(RegistryTest, KeysAreCaseInsensitiveAndBuffersAreChecked) {
    win::test::ClearRegistry();
    win::test::SetRegistryString(win::HKEY_CURRENT_USER, L"A\\Bee", L"Name", L"value");
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegOpenKeyExW(win::HKEY_CURRENT_USER, L"a\\BEE", 0, win::KEY_READ, &key), win::ERROR_SUCCESS);
    // "value" takes six wide characters with its terminator, so three are too few. The call must
    // fail and still report the full size needed, in bytes.
    wchar_t small[3];
    win::DWORD bytes = sizeof(small);
    win::DWORD type = 0;
    EXPECT_EQ(win::RegQueryValueExW(key, L"name", nullptr, &type, reinterpret_cast<win::BYTE*>(small), &bytes),
              win::ERROR_MORE_DATA);
    EXPECT_EQ(bytes, 6 * sizeof(wchar_t));
    wchar_t buf[16];
    // The size is both input and output, so it has to be reset to the real capacity before the
    // buffer is used again.
    bytes = sizeof(buf);
    EXPECT_EQ(win::RegQueryValueExW(key, L"Name", nullptr, &type, reinterpret_cast<win::BYTE*>(buf), &bytes),
              win::ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(buf), L"value");
    EXPECT_EQ(type, win::REG_SZ);
    EXPECT_EQ(win::RegQueryValueExW(key, L"missing", nullptr, &type, nullptr, &bytes), win::ERROR_FILE_NOT_FOUND);
    win::RegCloseKey(key);

    // "A" was never set by itself; it exists because a value was written to A\Bee.
    ASSERT_EQ(win::RegOpenKeyExW(win::HKEY_CURRENT_USER, L"A", 0, win::KEY_READ, &key), win::ERROR_SUCCESS);
    wchar_t name[256];
    win::DWORD len = 256;
    EXPECT_EQ(win::RegEnumKeyExW(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr), win::ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(name), L"Bee");
    EXPECT_EQ(len, 3u);
    // On input the length must leave room for the terminator, on output it leaves it out. "Bee" is
    // reported as 3 but needs 4, so passing 3 back fails.
    len = 3;
    EXPECT_EQ(win::RegEnumKeyExW(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr), win::ERROR_MORE_DATA);
    len = 256;
    EXPECT_EQ(win::RegEnumKeyExW(key, 1, name, &len, nullptr, nullptr, nullptr, nullptr), win::ERROR_NO_MORE_ITEMS);
    win::RegCloseKey(key);
    // The key was made under the current user, so the machine root must not show it. A failed open
    // leaves nothing to close.
    EXPECT_EQ(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, L"A", 0, win::KEY_READ, &key), win::ERROR_FILE_NOT_FOUND);
    win::test::ClearRegistry();
    EXPECT_EQ(win::test::OpenRegistryKeys(), 0);
}

}  // namespace
