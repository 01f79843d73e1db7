// The window registry: finds the program's open windows, sends notices to all of them and closes them all.
// Windows are single (one per class, keyed by the class's type identity) or named (per class, in a WndGroup).
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>

#include "Manager/WndGroup.h"
#include "Module/HandlerList.h"
#include "UI/IWnd.h"
#include "win/Window.h"

class IAclObject;

struct WndEntry {
    WndKey key = 0;
    IWnd* wnd = nullptr;
};

class IWndManager {
public:
    virtual ~IWndManager() = default;

    // Calls IWnd::Notify on every registered window: single windows in key order, then groups in class-key order,
    // each in name order. Every window is checked just before its notice: one that an earlier notice of the same
    // broadcast destroyed (single or in a group) is skipped.
    virtual void Broadcast(int flag, intptr_t arg) = 0;
    // The entry registered under `key`, or null.
    virtual const WndEntry* FindWnd(WndKey key) = 0;
    // Stores `group` under `key` unless one is stored; answers the stored group.
    virtual WndGroup* AddGroup(WndKey key, WndGroup group) = 0;
    // Registers a window under `key` (a taken key keeps its window).
    virtual void RegisterWnd(WndKey key, const WndEntry& entry) = 0;
    // The group stored under `key`, or null.
    virtual WndGroup* FindGroup(WndKey key) = 0;

    // Fired by the access rules for every access object a window makes.
    HandlerList<void(IWnd*, IAclObject*)> aclObjectEvent;

    template <class Wnd>
    static WndKey KeyOf() {
        return reinterpret_cast<WndKey>(&typeid(Wnd));
    }

    // The single window of class Wnd when it is registered, else null.
    template <class Wnd>
    static Wnd* Find(IWndManager* registry) {
        const WndEntry* entry = registry ? registry->FindWnd(KeyOf<Wnd>()) : nullptr;
        return entry ? dynamic_cast<Wnd*>(entry->wnd) : nullptr;
    }

    // The single window of class Wnd, made by Wnd::CreateWnd() and registered when missing.
    template <class Wnd>
    static Wnd* GetOrCreate(IWndManager* registry) {
        const WndKey key = KeyOf<Wnd>();
        if (const WndEntry* entry = registry->FindWnd(key)) return dynamic_cast<Wnd*>(entry->wnd);
        Wnd* wnd = Wnd::CreateWnd();
        if (!wnd) return nullptr;
        registry->RegisterWnd(key, WndEntry{key, static_cast<IWnd*>(wnd)});
        return wnd;
    }

    // The single window of class Wnd, made by Wnd::CreateWnd(owner) and registered when missing (a found window
    // keeps its owner).
    template <class Wnd>
    static Wnd* GetOrCreate(IWndManager* registry, win::HWND owner) {
        const WndKey key = KeyOf<Wnd>();
        if (const WndEntry* entry = registry->FindWnd(key)) return dynamic_cast<Wnd*>(entry->wnd);
        Wnd* wnd = Wnd::CreateWnd(owner);
        if (!wnd) return nullptr;
        registry->RegisterWnd(key, WndEntry{key, static_cast<IWnd*>(wnd)});
        return wnd;
    }

    // The window of class Wnd named `name`, made by Wnd::CreateWnd(owner, name) and added to its group when missing.
    template <class Wnd>
    static Wnd* GetOrCreate(IWndManager* registry, win::HWND owner, const std::string& name) {
        const WndKey key = KeyOf<Wnd>();
        WndGroup* group = registry->FindGroup(key);
        if (!group) group = registry->AddGroup(key, WndGroup(key));
        if (IWnd* found = group->Find(name)) return dynamic_cast<Wnd*>(found);
        Wnd* wnd = Wnd::CreateWnd(owner, name);
        if (!wnd) return nullptr;
        group->Add(name, static_cast<IWnd*>(wnd));
        return wnd;
    }
};
