// Test helpers of the local engine's core layer: a configuration home in a temporary folder, scratch profiles, rows of
// the module table that go away with the test, and the fixture of tests that run libobs's global core (under the Xvfb
// display scripts/test starts).
#pragma once

#include <gtest/gtest.h>
#include <util/config-file.h>

#include <string>
#include <vector>

#include "common/ObsSourceInfo.h"
#include "support/TempDir.h"

namespace onair_test {

// Points libobs's configuration path ($XDG_CONFIG_HOME) at a temporary folder for the life of the object.
class ScopedConfigHome {
public:
    ScopedConfigHome();
    ~ScopedConfigHome();
    ScopedConfigHome(const ScopedConfigHome&) = delete;
    ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;

    const std::string& Path() const { return dir_.Path(); }

private:
    vktest::TempDir dir_;
    bool hadValue_ = false;
    std::string oldValue_;
};

// A libobs settings object on a file of a temporary folder, closed with the object.
class ScratchProfile {
public:
    ScratchProfile();
    ~ScratchProfile();
    ScratchProfile(const ScratchProfile&) = delete;
    ScratchProfile& operator=(const ScratchProfile&) = delete;

    config_t* get() const { return profile_; }
    operator config_t*() const { return profile_; }

private:
    vktest::TempDir dir_;
    config_t* profile_ = nullptr;
};

// Empties the named rows of the module table when the test ends.
class ModuleRows {
public:
    ModuleRows() = default;
    ~ModuleRows();
    ModuleRows(const ModuleRows&) = delete;
    ModuleRows& operator=(const ModuleRows&) = delete;
    // Remembers an id to empty (answers it).
    std::string Add(const std::string& id);

private:
    std::vector<std::string> ids_;
};

// A source kind whose callbacks count their calls (all members set, width 320 and height 240, "realfps" written on
// update from RealFps()).
class ProbeKind {
public:
    struct Counts {
        int create = 0;
        int destroy = 0;
        int update = 0;
        int show = 0;
        int hide = 0;
        int activate = 0;
        int deactivate = 0;
        int tick = 0;
        int defaults = 0;
        int freeTypeData = 0;
    };
    static obs_func::obs_source_info Info(const char* id, uint32_t flags);
    static Counts& Calls();
    static void Reset();
    // The rate update writes as "realfps" (none when negative).
    static long long& RealFps();
    // Whether create answers module data (true) or fails (false).
    static bool& CreateSucceeds();
};

// Tests that need libobs's global core: keeps the GL drivers loaded (so LeakSanitizer sees their memory), points the
// configuration path at a temporary folder and starts the global core; shuts it down afterwards.
class GlobalCoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ScopedConfigHome configHome_;
};

}  // namespace onair_test
