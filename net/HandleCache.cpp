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

// Never destroyed: transfers may still end while static objects go.
struct State {
    std::mutex mutex;
    std::unordered_map<CURL*, Record> out;      // handles handed out
    std::deque<std::pair<CURL*, Record>> kept;  // the one given back last at the back
};

State& TheState() {
    static State* state = new State;
    return *state;
}

}  // namespace

HandleCache::Handle HandleCache::Take() {
    State& s = TheState();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.kept.empty()) {
            auto [curl, record] = std::move(s.kept.back());
            s.kept.pop_back();
            s.out[curl] = std::move(record);
            return Handle(curl);
        }
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(s.mutex);
    s.out[curl] = Record{};
    return Handle(curl);
}

bool HandleCache::SetUpWith(CURL* curl, const std::shared_ptr<const TrustStore>& trust) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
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
    State& s = TheState();
    Record record;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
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
        std::lock_guard<std::mutex> lock(s.mutex);
        s.kept.emplace_back(curl, std::move(record));
        if (s.kept.size() > kMaxKept) {
            closed = s.kept.front().first;
            s.kept.pop_front();
        }
    }
    if (closed != nullptr) curl_easy_cleanup(closed);
}

size_t HandleCache::KeptCount() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.kept.size();
}

void HandleCache::CloseKept() {
    State& s = TheState();
    std::vector<CURL*> closing;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (auto& entry : s.kept) closing.push_back(entry.first);
        s.kept.clear();
    }
    for (CURL* curl : closing) curl_easy_cleanup(curl);
}

}  // namespace net
