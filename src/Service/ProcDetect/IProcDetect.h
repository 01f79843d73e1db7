// Finds which of a fixed set of desktop music players are installed, for the live room's external-media picker.
#pragma once

#include <vector>

class ProcInfo;

class IProcDetect {
public:
    // The players found, in the order of discovery; each record holds one reference that passes to the caller.
    virtual std::vector<ProcInfo*> GetInstalledPlayers() = 0;

protected:
    virtual ~IProcDetect() = default;
};
