// The count-down choice between a voice and a video link.
#include "UI/previewdialog/PrepareCheckSelectBox.h"

namespace {

// Reuses the count-down box with its own codes and, where video is allowed, a two-button layout.
// The base class runs the timer and the dialog, and calls the ButtonCode override for each
// command.
const char kSelectLayout[] = "layout:prepare_check_select_box";
const char kSingleLayout[] = "layout:prepare_check_box";
const char kBtnAudio[] = "btn_audio";
const char kBtnVideo[] = "btn_video";
const char kBtnOk[] = "btn_ok";
const char kBtnCancel[] = "btn_cancel";
const char kBtnClose[] = "btn_close";

}  // namespace

// kTimeout and kCancel are this class's 4 and 3 here, hiding the base class's 5 and 2.
PrepareCheckSelectBox::PrepareCheckSelectBox(int audioOnly)
    : PrepareCheckBox(audioOnly != 0 ? kSingleLayout : kSelectLayout, Codes{kTimeout, kCancel}) {}

int PrepareCheckSelectBox::DoModalBox(win::HWND owner, int audioOnly, const std::string& title,
                                      const std::string& content, int seconds) {
    PrepareCheckSelectBox box(audioOnly);
    return box.DoModalBox(owner, title, content, seconds);
}

int PrepareCheckSelectBox::ButtonCode(const std::string& name) const {
    // One mapping serves both layouts, since the single-button box has btn_ok instead of
    // btn_audio.
    if (name == kBtnAudio || name == kBtnOk) return kAudio;
    if (name == kBtnVideo) return kVideo;
    if (name == kBtnCancel || name == kBtnClose) return kCancel;
    return -1;
}
