// The kept easy handles and the trust each was set up with.
#include "net/HandleCache.h"

#include <deque>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "net/TrustStore.h"

namespace net {

namespace {

// What the cache knows of a handle it handed out or keeps.
struct Record {
    bool setUp = false;                     // a transfer was set up on it
    std::weak_ptr<const TrustStore> trust;  // the trust of its connections (null: a refused CA file)
    bool close = false;                     // its connections were made with other trust, or none may be kept
};

struct State {
    std::unordered_map<CURL*, Record> out;      // handles handed out
    std::deque<std::pair<CURL*, Record>> kept;  // the one given back last at the back
};

// The mutex outlives static destruction (its destructor does nothing), so a transfer that ends while static objects
// go still finds the cache, or its absence. The state is made on first use and freed, with the kept handles and their
// connections, when the program or the library holding this code unloads with no handle out; a handle still out
// then keeps the state, and a use after that makes it anew.
std::mutex g_mutex;
State* g_state = nullptr;

State& TheStateLocked() {
    if (g_state == nullptr) g_state = new State;
    return *g_state;
}

struct Unload {
    ~Unload() {
        std::vector<CURL*> closing;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            if (g_state == nullptr || !g_state->out.empty()) return;
            for (auto& entry : g_state->kept) closing.push_back(entry.first);
            delete g_state;
            g_state = nullptr;
        }
        for (CURL* curl : closing) curl_easy_cleanup(curl);
    }
} g_unload;

}  // namespace

HandleCache::Handle HandleCache::Take() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        State& s = TheStateLocked();
        if (!s.kept.empty()) {
            auto [curl, record] = std::move(s.kept.back());
            s.kept.pop_back();
            s.out[curl] = std::move(record);
            return Handle(curl);
        }
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    TheStateLocked().out[curl] = Record{};
    return Handle(curl);
}

bool HandleCache::SetUpWith(CURL* curl, const std::shared_ptr<const TrustStore>& trust) {
    std::lock_guard<std::mutex> lock(g_mutex);
    State& s = TheStateLocked();
    auto it = s.out.find(curl);
    if (it == s.out.end()) return true;
    Record& record = it->second;
    if (!record.setUp) {
        record.setUp = true;
        record.trust = trust;
        record.close = trust == nullptr;
        return true;
    }
    if (!record.close && trust != nullptr && record.trust.lock() == trust) return true;
    record.close = true;
    return false;
}

void HandleCache::Return::operator()(CURL* curl) const {
    if (curl == nullptr) return;
    Record record;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        State& s = TheStateLocked();
        auto it = s.out.find(curl);
        if (it != s.out.end()) {
            record = std::move(it->second);
            s.out.erase(it);
        }
    }
    if (!record.setUp || record.close) {
        curl_easy_cleanup(curl);
        return;
    }
    // Every option goes back to its default (no callback or data of the finished transfer is left); the open
    // connections and TLS sessions stay.
    curl_easy_reset(curl);
    CURL* closed = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        State& s = TheStateLocked();
        s.kept.emplace_back(curl, std::move(record));
        if (s.kept.size() > kMaxKept) {
            closed = s.kept.front().first;
            s.kept.pop_front();
        }
    }
    if (closed != nullptr) curl_easy_cleanup(closed);
}

size_t HandleCache::KeptCount() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_state == nullptr ? 0 : g_state->kept.size();
}

void HandleCache::CloseKept() {
    std::vector<CURL*> closing;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_state == nullptr) return;
        for (auto& entry : g_state->kept) closing.push_back(entry.first);
        g_state->kept.clear();
    }
    for (CURL* curl : closing) curl_easy_cleanup(curl);
}

}  // namespace net
