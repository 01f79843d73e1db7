// The modal count-down question that offers a member, picked to come on stage, the choice between a voice link and
// a video link. Rooms without video get the one-button box instead, whose confirm button answers a voice link.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "UI/previewdialog/PrepareCheckBox.h"

class PrepareCheckSelectBox : public PrepareCheckBox {
public:
    static constexpr int kAudio = 1;
    static constexpr int kVideo = 2;
    static constexpr int kCancel = 3;
    static constexpr int kTimeout = 4;

    // `audioOnly` other than 0 (a room's live mode) selects the one-button layout.
    explicit PrepareCheckSelectBox(int audioOnly);

    // Runs a new box on `owner`: kAudio for `btn_audio` (or the one-button box's `btn_ok`), kVideo for
    // `btn_video`, kCancel for `btn_close`, `btn_cancel` or a window destroyed without an answer, kTimeout when the
    // count-down reached 0.
    static int DoModalBox(win::HWND owner, int audioOnly, const std::string& title, const std::string& content,
                          int seconds);
    // Runs this box, with the codes above.
    using PrepareCheckBox::DoModalBox;

protected:
    int ButtonCode(const std::string& name) const override;
};
