// A program that leaves while the process's SDK object is still in a room: a static object made after the SDK object
// but before its join worker started goes at exit before the SDK object does. It ends with 0 when the worker had
// already been stopped then, and with 3 when the worker still ran while that static object went.
#include <unistd.h>

#include "libVKLive_qb/impl/CVKLiveQb.h"

namespace {

using NS_VelkanliveSdk::CVKLiveQb;
using NS_VelkanliveSdk::VelkanLiveSDK;

// Names the object's own steps, as its room entry reaches them; only member pointers are taken through it, the object
// itself is never treated as one.
class Entering : public CVKLiveQb {
public:
    using CVKLiveQb::RoomEntry;
    using CVKLiveQb::startJoinWorker;
};

CVKLiveQb* Sdk() { return static_cast<CVKLiveQb*>(VelkanLiveSDK::getInstance()); }

// Something the worker may use (a hub, a listener, a queue), made after the SDK object.
struct Watch {
    ~Watch() { _exit(Sdk()->IsRunning() ? 3 : 0); }
};

}  // namespace

int main() {
    CVKLiveQb* sdk = Sdk();
    static Watch watch;
    const auto startJoinWorker = &Entering::startJoinWorker;
    (sdk->*startJoinWorker)(Entering::RoomEntry{});
    return sdk->IsRunning() ? 0 : 4;
}
