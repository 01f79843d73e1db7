// Installed-player detection over the uninstall entries.
#include "Service/ProcDetect/ProcDetectService.h"

#include <unistd.h>

#include <cwchar>

#include "Service/ProcDetect/ProcInfo.h"
#include "base/TextConv.h"

namespace {

// Finds installed players by reading the DisplayIcon value of each uninstall entry, first for the
// machine and then for the user. Load must have filled players_, or nothing matches. MatchPlayer
// may rewrite the path buffer it is given, and the record's path and icon are then taken from that
// same buffer. Results are not merged, so a player with two matching entries yields two records.
const wchar_t kUninstallKey[] = L"SoftWare\\wow6432node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t kDisplayIcon[] = L"DisplayIcon";
constexpr wchar_t kFolderSeparator = L'/';    // icon paths on this system use "/"
constexpr win::DWORD kSubkeyNameChars = 256;  // names up to 255 characters

bool IsAccessible(const wchar_t* path) { return ::access(base::WideToUtf8(path).c_str(), F_OK) == 0; }

}  // namespace

ProcInfo::ProcInfo(std::string exe, std::string display, std::string p, win::HICON i)
    : exeName(std::move(exe)), displayName(std::move(display)), path(std::move(p)), icon(i) {}

ProcInfo::~ProcInfo() {
    // The record owns the icon that GetSmallIcon returned, which may be null.
    if (icon) win::DestroyIcon(icon);
}

void ProcDetectService::Load() {
    players_ = {
        {L"KuGou.exe", "酷狗音乐"}, {L"QQMusic.exe", "QQ音乐"},        {L"KwMusic.exe", "酷我音乐"},
        {L"TTPod.exe", "天天动听"}, {L"cloudmusic.exe", "网易云音乐"}, {L"BaiduMusic.exe", "百度音乐"},
    };
}

std::vector<ProcInfo*> ProcDetectService::GetInstalledPlayers() {
    std::vector<ProcInfo*> list;
    ScanUninstallKey(win::HKEY_LOCAL_MACHINE, kUninstallKey, list);
    ScanUninstallKey(win::HKEY_CURRENT_USER, kUninstallKey, list);
    return list;
}

void ProcDetectService::ScanUninstallKey(win::HKEY root, const std::wstring& keyPath, std::vector<ProcInfo*>& list) {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExW(root, keyPath.c_str(), 0, win::KEY_READ, &key) != win::ERROR_SUCCESS) return;
    for (win::DWORD index = 0;; ++index) {
        wchar_t name[kSubkeyNameChars] = {};
        // Reset on every round, because RegEnumKeyExW overwrites it with the length of the name it
        // returned.
        win::DWORD nameLength = kSubkeyNameChars;
        if (win::RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != win::ERROR_SUCCESS)
            break;
        if (name[0] == L'{') continue;
        win::HKEY sub = nullptr;
        if (win::RegOpenKeyExW(key, name, 0, win::KEY_READ, &sub) != win::ERROR_SUCCESS) continue;
        wchar_t path[kPathChars] = {};
        win::DWORD bytes = kPathChars * sizeof(wchar_t);
        win::DWORD type = 0;
        if (win::RegQueryValueExW(sub, kDisplayIcon, nullptr, &type, reinterpret_cast<win::BYTE*>(path), &bytes) ==
                win::ERROR_SUCCESS &&
            type == win::REG_SZ) {
            // A registry string may be stored without its terminator, so the last character is
            // forced to zero before the path is searched.
            path[kPathChars - 1] = L'\0';
            int match = MatchPlayer(path);
            if (match >= 0) {
                const Player& p = players_[static_cast<size_t>(match)];
                list.push_back(new ProcInfo(base::WideToUtf8(p.exeName), p.displayName, base::WideToUtf8(path),
                                            GetSmallIcon(path)));
            }
        }
        win::RegCloseKey(sub);
    }
    win::RegCloseKey(key);
}

int ProcDetectService::MatchPlayer(wchar_t* path) const {
    for (size_t i = 0; i < players_.size(); ++i) {
        if (std::wcsstr(path, players_[i].exeName.c_str()) && IsAccessible(path)) return static_cast<int>(i);
    }
    // The icon may be another file in the player's folder, or carry a suffix. For
    // "/opt/KuGou/KuGou.exe,0" the first pass finds no such file; folderLength is 11, and writing
    // "KuGou.exe" from there gives "/opt/KuGou/KuGou.exe". After -1 the buffer may hold the last
    // name tried.
    wchar_t* slash = std::wcsrchr(path, kFolderSeparator);
    if (!slash) return -1;
    const size_t folderLength = static_cast<size_t>(slash - path) + 1;
    for (size_t i = 0; i < players_.size(); ++i) {
        const std::wstring& exe = players_[i].exeName;
        // The extra 1 is the terminator, which the copy below includes.
        if (folderLength + exe.size() + 1 > kPathChars) continue;
        std::wmemcpy(path + folderLength, exe.c_str(), exe.size() + 1);
        if (IsAccessible(path)) return static_cast<int>(i);
    }
    return -1;
}

// The caller owns the returned icon and must see that it is destroyed; null means the shell gave
// none.
win::HICON ProcDetectService::GetSmallIcon(const std::wstring& path) {
    win::SHFILEINFOW info;
    if (!win::SHGetFileInfoW(path.c_str(), 0, &info, sizeof(info), win::SHGFI_ICON | win::SHGFI_SMALLICON))
        return nullptr;
    return info.hIcon;
}
