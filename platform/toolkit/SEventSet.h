// A control's set of events: which ids it raises and who listens to each.
// UI thread only. Subscribers run in subscription order; a subscriber answering true marks the event handled.
// A subscriber may subscribe or unsubscribe (itself or others) while the event fires: the removed ones are not
// called any more, the added ones only from the next firing on.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "toolkit/Events.h"

namespace toolkit {

using EventHandler = std::function<bool(EventArgs*)>;

class SEventSet {
public:
    // Declares an event id this set raises. Subscribing to an undeclared id fails.
    void addEvent(int id);
    void removeEvent(int id);
    bool isEventPresent(int id) const;
    // Answers a subscription id (> 0), or 0 when the event id is not declared.
    int subscribeEvent(int id, EventHandler handler);
    bool unsubscribeEvent(int id, int subscription);
    // Calls the subscribers of evt.id; answers whether any marked it handled.
    bool FireEvent(EventArgs& evt);
    // A muted set fires nothing.
    void setMutedState(bool muted) { muted_ = muted; }
    bool isMuted() const { return muted_; }
    size_t subscriberCount(int id) const;

private:
    struct Sub {
        int id;
        std::shared_ptr<EventHandler> fn;
    };
    std::map<int, std::vector<Sub>> events_;
    int nextSub_ = 1;
    bool muted_ = false;
};

}  // namespace toolkit
