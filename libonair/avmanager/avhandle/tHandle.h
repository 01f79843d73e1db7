// A raw-frame handle: taps one open device's private core context for raw audio or video, hands plain frame records
// to the SDK's callbacks and feeds the context's own output for encoding. AVHandle keeps one per device kind.
//
// Threads: init, uninit, setEncrypt and the callback setters run on the device manager's thread; deliveries run on the
// handle's own threads.
#pragma once

#include "avmanager/AVDeviceEntry.h"

namespace avmanager {

// Handle categories.
enum HandleCategory : int {
    kCategoryAudio = 1,
    kCategoryVideo = 2,
    kCategoryMedia = 3,
};

class tHandle {
public:
    // Readies the handle for a device record, which it borrows until uninit; true when ready. Runs once.
    virtual bool init(AVDeviceEntry* device) = 0;
    // Stops the handle's threads and closes its output. Runs once, before deletion.
    virtual void uninit(int kind) = 0;
    virtual int category() const = 0;
    // The encryption flag: written as "is_encrypt" (section "Output") of the device's profile and handed to the
    // output; nothing here enciphers data.
    virtual void setEncrypt(bool encrypt) = 0;
    virtual ~tHandle() = default;
};

}  // namespace avmanager
