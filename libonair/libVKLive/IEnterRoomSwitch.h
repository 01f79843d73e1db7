// The room engine's room entry and leave through the live back end, as the SDK object and the engine itself use
// them. Entries are in their fixed order, the destructor last.
//
// Threads: any thread. Each completion is called exactly once, on the back-end client's request thread or the
// vendor's thread that finishes the step.
#pragma once

#include <functional>
#include <string>

#include "libVKLive/EngineParams.h"
#include "libVKLive/HttpEnterRoomResult.h"

namespace VKLIVE_COMMON {

// A room entry request: the business client's entry record with the interface's defaults (anchor, flag and
// needRecord set).
struct EnterRoomRequest : VKLIVE_INTER::EngineEnterParam {
    EnterRoomRequest() {
        type = 1;
        flag = 1;
        needRecord = 1;
    }
};

class IEnterRoomSwitch {
public:
    using EnterCompletion = std::function<void(int code, const VKLIVE_INTER::HttpEnterRoomResult& result)>;
    using LeaveCompletion = std::function<void(int code, const std::string& text)>;

    virtual void enterRoom(const EnterRoomRequest& request, EnterCompletion completion) = 0;  // 0
    virtual void leaveRoom(LeaveCompletion completion) = 0;                                   // 1
    virtual ~IEnterRoomSwitch() = default;                                                    // 2
};

}  // namespace VKLIVE_COMMON
