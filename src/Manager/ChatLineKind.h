// What a line typed into the room's chat panel becomes, decided on the controller's side from the room role and
// the panel's options: its kind (the content's situation), whether it goes to the presenter alone, or the text of
// the box that refuses it. The panel shows and sends what it is told.
//
// Threads: any (a pure decision over its arguments).
#pragma once

#include <string>

class ChatRoomDetail;

// The chat panel's options as the user left them.
struct ChatLineOptions {
    bool question = false;       // asked as a question to the presenter
    bool notice = false;         // posted as the room's announcement
    bool presenterOnly = false;  // an assistant's line to the presenter alone
};

struct ChatLineKind {
    int situation = 1;         // Im::ChatSituation of the line
    bool toPresenter = false;  // goes to the presenter alone, with the sender's name marked private
    std::string refusal;       // not empty: shown to the user in a box, and nothing is sent
};

// The line's kind in `room` for the signed-in user `selfId`: the room's live presenter sends its lines (or its
// announcement); an assistant sends its lines, its announcement, or a private line to the live presenter (refused
// while none is live); anyone else a plain line or a question (refused while none is live).
ChatLineKind DecideChatLineKind(const ChatRoomDetail& room, const std::string& selfId, const ChatLineOptions& options);
