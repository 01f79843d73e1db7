// One group chat-room message, as the group-chat adapter hands it to its handlers.
//
// Threads: made, read and released on the UI thread.
#pragma once

#include <string>

#include "base/RefObj.h"

class USERMSGSTRUCT : public base::RefObj {
public:
    std::string sender;  // the sender's account (a user id)
    std::string extra;   // the text the service delivers after the sender's account; empty for messages sent here
    std::string content;
    std::string roomId;
    std::string userData;  // "UserData={ROLE=..." with the sender's role and URL-encoded name
};
