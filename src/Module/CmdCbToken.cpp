// Cancelling a request whose token holds its completion.
#include "Module/CmdCbToken.h"

void CmdCbToken::Cancel() {
    cancelled_.store(true, std::memory_order_release);
    if (completion_ && ClaimDelivery()) {
        completion_(2, std::string());
    }
}
