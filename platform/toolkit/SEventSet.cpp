// Event sets of controls: declaration, subscription and firing of event ids.
#include "toolkit/SEventSet.h"

#include "toolkit/SWindow.h"

namespace toolkit {

// Copies the sender's id and name into the event, so handlers can tell controls apart by either; a
// null sender leaves both at their defaults. The event set below maps declared event ids to
// subscriber lists, and FireEvent walks a snapshot of one list.
EventArgs::EventArgs(SWindow* s, int eventId) : id(eventId), sender(s) {
    if (s) {
        idFrom = s->GetID();
        nameFrom = s->GetName();
    }
}

// Declaring an id again keeps its subscribers, whereas removeEvent discards them.
void SEventSet::addEvent(int id) { events_.try_emplace(id); }

void SEventSet::removeEvent(int id) { events_.erase(id); }

bool SEventSet::isEventPresent(int id) const { return events_.count(id) != 0; }

int SEventSet::subscribeEvent(int id, EventHandler handler) {
    auto it = events_.find(id);
    if (it == events_.end() || !handler) return 0;
    // Numbers run across all event ids of the set and are not reused after an unsubscribe, so
    // FireEvent can recognise a removed subscriber by number.
    int sub = nextSub_++;
    it->second.push_back({sub, std::make_shared<EventHandler>(std::move(handler))});
    return sub;
}

bool SEventSet::unsubscribeEvent(int id, int subscription) {
    auto it = events_.find(id);
    if (it == events_.end()) return false;
    auto& subs = it->second;
    for (auto s = subs.begin(); s != subs.end(); ++s) {
        if (s->id == subscription) {
            subs.erase(s);
            return true;
        }
    }
    return false;
}

size_t SEventSet::subscriberCount(int id) const {
    auto it = events_.find(id);
    return it == events_.end() ? 0 : it->second.size();
}

bool SEventSet::FireEvent(EventArgs& evt) {
    if (muted_) return false;
    auto it = events_.find(evt.GetID());
    if (it == events_.end()) return false;
    // Handlers may change the live list, so the loop runs over a copy.
    std::vector<Sub> copy = it->second;
    for (const Sub& s : copy) {
        // Skip subscribers removed by an earlier one during this firing.
        auto cur = events_.find(evt.GetID());
        if (cur == events_.end()) break;
        bool present = false;
        for (const Sub& c : cur->second) present = present || c.id == s.id;
        if (!present) continue;
        std::shared_ptr<EventHandler> fn = s.fn;
        // A true answer does not stop the loop; later subscribers still run.
        if ((*fn)(&evt)) evt.handled++;
    }
    return evt.handled != 0;
}

}  // namespace toolkit
