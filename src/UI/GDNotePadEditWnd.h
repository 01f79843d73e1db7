// The editor of one group note ("layout:gd_notepad_edit"): rich text with bold runs and pictures. Pictures are
// checked when they are inserted (at most 1 MB, decodable, at most 4194304 pixels); a submission normalises the
// line breaks around pictures, refuses an empty note and hands the note, its content replaced, to the group manager,
// which saves it and sets the editor busy meanwhile. One at a time, kept in the window registry under its class;
// the room's windows close it by class. The user's close (its close button, the window manager's close) of an
// editor whose content differs from the note it was given asks first: save (a submission), do not save (closes),
// or, with the question's own close, go on editing.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "Service/GroupDiscuss/NotepadDetailInfo.h"
#include "UI/RoomWnd.h"
#include "base/RefHeld.h"
#include "win/Window.h"

class ChatInput;
class IGroupManager;

class GDNotePadEditWnd : public RoomWnd {
public:
    static constexpr uint64_t kMaxPictureBytes = 1048576;
    static constexpr int64_t kMaxPicturePixels = 4194304;
    // The flags of the picture dialog: Explorer style, the file and its folder must exist, the current folder stays.
    static constexpr uint32_t kOpenFlags = 530440;
    static constexpr int kPathChars = 256;

    GDNotePadEditWnd() : RoomWnd("layout:gd_notepad_edit") {}

    // Owned by `owner` (may be none) and centred on it; hidden.
    static GDNotePadEditWnd* CreateWnd(win::HWND owner) { return MakeOwnedRoomWnd<GDNotePadEditWnd>(owner); }
    // Without owner.
    static GDNotePadEditWnd* CreateWnd() { return CreateWnd(nullptr); }

    // Busy while a submission is saved: the editor and its buttons but "btn_close" are disabled and "gif_loading"
    // shows.
    void SetBusy(bool busy);
    // Edits `note` (a new empty note without one), holding a reference of its own; writes its content into the
    // editor and brings the window to the front.
    void SetNote(NotepadDetailInfo* note);
    // Shows the window on top of the others, where it is, and makes it the active window.
    void BringToFront();

    bool IsBusy() const { return busy_; }
    NotepadDetailInfo* Note() const { return note_.get(); }

    // The user's actions (the buttons, Ctrl+Enter, the selection, the close).
    void Submit();
    void OnUserClose();
    // Whether the content differs from the note as it was given.
    bool HasChanges();
    void OnBtnImage();
    void OnBoldOn();
    void OnBoldOff();
    void OnSelectionChanged();

    // A run of two or more line breaks (CR or LF) at the start of a text with more after it goes; any other such
    // run shrinks to its first character.
    static std::string CollapseLineBreaks(const std::string& text);
    static int CountTrailingLineBreaks(const std::string& text);
    static int CountLeadingLineBreaks(const std::string& text);

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool OnCommand(const std::string& name, toolkit::SWindow* sender) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    // The content as items written out (texts with their boldness, pictures by address and file), to compare.
    std::string ContentSignature();
    void ShowBold(bool bold);
    void ShowBox(const wchar_t* text);

    IGroupManager* groups_ = nullptr;
    ChatInput* content_ = nullptr;
    toolkit::SWindow* image_ = nullptr;
    toolkit::SWindow* boldOn_ = nullptr;
    toolkit::SWindow* boldOff_ = nullptr;
    toolkit::SWindow* send_ = nullptr;
    toolkit::SWindow* loading_ = nullptr;
    toolkit::SWindow* title_ = nullptr;
    base::RefHeld<NotepadDetailInfo> note_;
    std::string given_;  // ContentSignature of the note as SetNote wrote it
    bool busy_ = false;
};
