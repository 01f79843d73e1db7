// The process detection module: reads the programs' uninstall entries (machine, then user) and matches their icon
// paths against the player table. Nothing is started and no running process is inspected.
//
// Threads: Load on the UI thread; GetInstalledPlayers on the calling thread (the UI thread in practice). The player
// table is written only in Load.
#pragma once

#include <string>
#include <vector>

#include "Module/ModuleSingleton.h"
#include "Service/ProcDetect/IProcDetect.h"
#include "win/Registry.h"
#include "win/ShellIcon.h"

class ProcDetectService : public ModuleSingleton<ProcDetectService, IProcDetect> {
public:
    std::vector<ProcInfo*> GetInstalledPlayers() override;

    void Load() override;
    void UnLoad() override {}

    // The path buffer of one uninstall entry: at most 255 characters and the terminator.
    static constexpr size_t kPathChars = 256;

    struct Player {
        std::wstring exeName;
        std::string displayName;
    };

    // Scans one uninstall key and appends what matches.
    void ScanUninstallKey(win::HKEY root, const std::wstring& keyPath, std::vector<ProcInfo*>& list);
    // The index of the matching player, or -1. `path` is the entry's path buffer of kPathChars characters; after a
    // second-pass match it holds the executable's path.
    int MatchPlayer(wchar_t* path) const;
    static win::HICON GetSmallIcon(const std::wstring& path);

private:
    friend class ModuleSingleton<ProcDetectService, IProcDetect>;
    ProcDetectService() = default;
    ~ProcDetectService() override = default;

    std::vector<Player> players_;
};
