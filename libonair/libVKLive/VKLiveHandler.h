// What the room engine reports about itself to its owner: disconnects, kicks, the ends of initialisation and
// uninitialisation, and errors of a play. Entries are in their fixed order, the destructor last.
//
// Threads: called on whichever thread delivers the event (IM threads, the vendor's threads, the back-end client's
// request threads); an implementer assumes no fixed thread. The engine tests the handler pointer before each call.
#pragma once

namespace VKLIVE {

class VKLiveHandler {
public:
    virtual void onDisconnect() = 0;                        // 0
    virtual void onForceOffline() = 0;                      // 1
    virtual void onInit(int code, const char* text) = 0;    // 2
    virtual void onUnInit(int code, const char* text) = 0;  // 3: text "success" or "failed"
    virtual void onError(int /*code*/, const char* /*text*/, const char* /*streamId*/) {}  // 4
    virtual void onReserved5(int /*code*/, const char* /*text*/) {}                        // 5: never called
    virtual void onReserved6(int /*code*/, const char* /*text*/) {}                        // 6: never called
    virtual ~VKLiveHandler() = default;                                                    // 7
};

}  // namespace VKLIVE
