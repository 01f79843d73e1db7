// The answer to one question of the ask wall ("layout:im_que_answer"), a named window: one per question, whose
// `askId` is its id in the window registry's group of its class. So far it has its frame only.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "UI/IIdWnd.h"
#include "UI/RoomWnd.h"
#include "win/Window.h"

class ImQueAnswerWnd : public RoomWndOf<IIdWnd> {
public:
    explicit ImQueAnswerWnd(const std::string& askId) : RoomWndOf<IIdWnd>("layout:im_que_answer", askId) {}

    // Owned by `owner` and centred on it; hidden.
    static ImQueAnswerWnd* CreateWnd(win::HWND owner, const std::string& askId) {
        return MakeOwnedRoomWnd<ImQueAnswerWnd>(owner, askId);
    }
};
