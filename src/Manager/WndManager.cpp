// Registry of the program's windows.
#include "Manager/WndManager.h"

#include <vector>

#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Util/Log.h"

namespace {
// Tracks windows by key in a shared State, single ones in one map and named ones in groups. Load
// hooks the registry to the application's start-up and quit events, and quitting runs CloseAll.
// Entries leave through the windows' own destroyed handlers, which hold the State weakly. Both
// Broadcast and CloseAll call into windows that may change the maps meanwhile, so they look
// entries up again instead of trusting iterators.
constexpr char kStartUpLine[] = "enter WndManager.OnStartUp";
constexpr char kNotClosedLine[] = "window %p was not destroyed by Close; dropped from the registry";
}  // namespace

WndManager::WndManager() : state_(std::make_shared<State>()) {}

WndManager::~WndManager() = default;

void WndManager::Load() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    app_ = Get<IApp>();
    if (!app_) return;
    app_->StartUpEvent += StartUpHandler{this};
    app_->QuitEvent += QuitHandler{this};
}

void WndManager::UnLoad() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!app_) return;
    // A freshly built handler is enough here, because HandlerList removes by the callable's type
    // and not by its identity.
    app_->StartUpEvent -= StartUpHandler{this};
    app_->QuitEvent -= QuitHandler{this};
}

void WndManager::OnStartUp() { VKLOG_INFO("", "%s", kStartUpLine); }

void WndManager::OnWndDestroyed(const std::weak_ptr<State>& weak, WndKey key, IWnd* wnd) {
    auto state = weak.lock();
    if (!state) return;
    auto it = state->ids.find(key);
    // The pointer test matters when two windows were registered under one key: the second was not
    // stored, and its destruction must leave the first in place.
    if (it != state->ids.end() && it->second.wnd == wnd) state->ids.erase(it);
}

bool WndManager::StillHolds(const State& state, const Slot& slot) {
    if (!slot.grouped) {
        auto it = state.ids.find(slot.key);
        return it != state.ids.end() && it->second.wnd == slot.wnd;
    }
    auto it = state.groups.find(slot.key);
    // Find gives null for a missing name, which never equals the slot's window, since null windows
    // are not registered. Only addresses are compared, so a freed window is not touched.
    return it != state.groups.end() && it->second.Find(slot.name) == slot.wnd;
}

void WndManager::Broadcast(int flag, intptr_t arg) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Notify may add or erase entries, which would upset a loop over the live maps. Windows
    // registered during the broadcast do not get this notice.
    std::vector<Slot> snapshot;
    for (const auto& [key, entry] : state_->ids) snapshot.push_back(Slot{false, key, std::string(), entry.wnd});
    for (const auto& [key, group] : state_->groups)
        for (const auto& [name, wnd] : group.Windows()) snapshot.push_back(Slot{true, key, name, wnd});

    auto state = state_;  // a notice may release the registry itself
    for (const Slot& slot : snapshot) {
        // Checked just before each notice: an earlier notice may have destroyed this window (and freed it).
        if (!StillHolds(*state, slot)) continue;
        slot.wnd->Notify(flag, arg);
    }
}

const WndEntry* WndManager::FindWnd(WndKey key) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    auto it = state_->ids.find(key);
    // The pointer leads into the map and holds until that entry is erased; other insertions and
    // removals do not move it.
    return it == state_->ids.end() ? nullptr : &it->second;
}

WndGroup* WndManager::AddGroup(WndKey key, WndGroup group) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // If the key already has a group, that group stays, the one passed in is dropped, and the
    // caller gets the existing one.
    auto [it, inserted] = state_->groups.emplace(key, std::move(group));
    return &it->second;
}

void WndManager::RegisterWnd(WndKey key, const WndEntry& entry) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!entry.wnd) return;
    std::weak_ptr<State> weak = state_;
    IWnd* wnd = entry.wnd;
    wnd->destroyHandlers += [weak, key, wnd] { OnWndDestroyed(weak, key, wnd); };
    // The first window of a key stays; a later one is not stored until the key is free again.
    state_->ids.emplace(key, entry);
}

WndGroup* WndManager::FindGroup(WndKey key) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    auto it = state_->groups.find(key);
    return it == state_->groups.end() ? nullptr : &it->second;
}

void WndManager::CloseAll() {
    auto state = state_;
    // Each pass removes at least the first entry, through the destroyed handler or by the erase
    // below, so a window that ignores Close cannot stall the loop. It restarts from begin because
    // one Close may take other windows along.
    while (!state->ids.empty()) {
        auto first = state->ids.begin();
        WndKey key = first->first;
        IWnd* wnd = first->second.wnd;
        wnd->Close();
        auto again = state->ids.find(key);
        if (again != state->ids.end() && again->second.wnd == wnd) {
            VKLOG_WARN("", kNotClosedLine, static_cast<void*>(wnd));
            state->ids.erase(again);
        }
    }
    while (!state->groups.empty()) {
        WndGroup& group = state->groups.begin()->second;
        while (!group.Empty()) {
            auto first = group.Windows().begin();
            // The name is copied because the destroyed handler may free the map node that holds it
            // during Close.
            std::string name = first->first;
            IWnd* wnd = first->second;
            wnd->Close();
            if (group.Find(name) == wnd) {
                VKLOG_WARN("", kNotClosedLine, static_cast<void*>(wnd));
                group.Remove(name);
            }
        }
        state->groups.erase(state->groups.begin());
    }
}
