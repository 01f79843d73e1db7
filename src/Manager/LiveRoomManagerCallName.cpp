// Roll call and random call: the presenter calls one viewer onto the microphone; one call runs at a time.
#include <memory>

#include "Manager/CallNameContext.h"
#include "Manager/LiveRoomManager.h"

void LiveRoomManager::ResetCallName() {
    // The old context, destroyed by this assignment, may be the caller: its reset keeps nothing of it on the stack.
    m_pCallNameCtx = std::make_unique<CallNameContext>(m_pTimer, m_pWndManager, [this] { ResetCallName(); });
}
