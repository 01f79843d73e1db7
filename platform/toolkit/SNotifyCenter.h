// The application's notify centre: events that belong to no control (a session change, a finished download ...)
// are declared here and delivered to the centre's subscribers and then to every registered event map (host windows
// that derive from TAutoEventMapReg), until one marks the event handled.
// Made and deleted on the UI thread (the loader makes it after the application). FireEventSync, subscriptions and
// event maps: UI thread only. FireEventAsync: any thread; posted events are delivered on the UI thread by its message
// loop, one at a time, in the order they were posted; events still queued when the centre is deleted are dropped.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "toolkit/SEventSet.h"
#include "toolkit/SHostWnd.h"
#include "win/Message.h"

namespace toolkit {

class SNotifyCenter {
public:
    SNotifyCenter();
    ~SNotifyCenter();
    SNotifyCenter(const SNotifyCenter&) = delete;
    SNotifyCenter& operator=(const SNotifyCenter&) = delete;

    // The centre alive now, or null.
    static SNotifyCenter* getSingletonPtr();
    // Tells centres apart that were made one after the other (at the same address).
    uint64_t Generation() const { return generation_; }

    // Events must be declared before they are fired or subscribed to.
    void addEvent(int id) { events_.addEvent(id); }
    void removeEvent(int id) { events_.removeEvent(id); }
    bool isEventPresent(int id) const { return events_.isEventPresent(id); }
    int subscribeEvent(int id, EventHandler handler) { return events_.subscribeEvent(id, std::move(handler)); }
    bool unsubscribeEvent(int id, int subscription) { return events_.unsubscribeEvent(id, subscription); }

    // An event map sees every delivered event its subscribers left unhandled; answers true when it handled it.
    using EventMap = std::function<bool(EventArgs*)>;
    // Answers a registration id (> 0); 0 for an empty map.
    int RegisterEventMap(EventMap map);
    bool UnregisterEventMap(int registration);
    size_t EventMapCount() const { return maps_.size(); }

    // Delivers at once; answers whether anyone handled the event. An undeclared id is not delivered (false).
    bool FireEventSync(EventArgs& evt);
    // Queues the event for the UI thread; false when the centre cannot post (its window is gone).
    bool FireEventAsync(std::shared_ptr<EventArgs> evt);
    // Events posted and not yet delivered.
    size_t PendingCount() const;

private:
    static win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
    void DeliverPending();

    SEventSet events_;
    struct Map {
        int id;
        std::shared_ptr<EventMap> fn;
    };
    std::vector<Map> maps_;
    int nextMap_ = 1;
    win::HWND hwnd_ = nullptr;
    uint64_t generation_ = 0;
    mutable std::mutex mutex_;
    std::deque<std::shared_ptr<EventArgs>> pending_;
};

// Base of a host window whose event map (_HandleEvent) also receives the notify centre's events: registered when the
// host is made (with the centre alive then), removed when it is deleted. `T` derives from SHostWnd and from this.
template <class T>
class TAutoEventMapReg {
public:
    TAutoEventMapReg() {
        center_ = SNotifyCenter::getSingletonPtr();
        if (!center_) return;
        generation_ = center_->Generation();
        registration_ = center_->RegisterEventMap([this](EventArgs* evt) {
            SHostWnd* host = static_cast<T*>(this);
            return host->_HandleEvent(evt);
        });
    }
    ~TAutoEventMapReg() {
        // A centre deleted before the host took its registrations with it.
        SNotifyCenter* now = SNotifyCenter::getSingletonPtr();
        if (now && now == center_ && now->Generation() == generation_) now->UnregisterEventMap(registration_);
    }
    TAutoEventMapReg(const TAutoEventMapReg&) = delete;
    TAutoEventMapReg& operator=(const TAutoEventMapReg&) = delete;

private:
    SNotifyCenter* center_ = nullptr;
    uint64_t generation_ = 0;
    int registration_ = 0;
};

}  // namespace toolkit
