// The configuration module: the global store (app.config), the per-user store (user.config, loaded at each login)
// and a memory store that lives for one run and is never saved.
//
// Threads: UI thread only.
#pragma once

class ConfigStore;

class IConfig {
public:
    virtual ~IConfig() = default;
    virtual ConfigStore* GlobalStore() = 0;
    virtual ConfigStore* UserStore() = 0;
    virtual ConfigStore* MemoryStore() = 0;
};
