// A test double of the configuration module: three in-memory stores, nothing read from or saved to files.
#pragma once

#include "Module/ModuleSingleton.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"

class FakeConfig : public ModuleSingleton<FakeConfig, IConfig> {
public:
    ConfigStore* GlobalStore() override { return &global_; }
    ConfigStore* UserStore() override { return &user_; }
    ConfigStore* MemoryStore() override { return &memory_; }

private:
    ConfigStore global_;
    ConfigStore user_;
    ConfigStore memory_;
};
