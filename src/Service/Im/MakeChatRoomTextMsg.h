// Builds a locally generated chat-room text line (shown in the chat view, never sent).
//
// Threads: any thread; it only creates new records.
#pragma once

#include <string>

#include "Service/Im/ImMsg.h"

// A new message holding one reference, owned by the caller: a new dashed GUID as id, the fixed time 123456, the
// sender id and name, a chat-room conversation for `roomId` and content of one plain text item with `situation`.
Im::ImMsg* MakeChatRoomTextMsg(int situation, const std::string& senderId, const std::string& senderName,
                               const std::string& roomId, const std::string& text);
