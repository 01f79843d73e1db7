// The notes of one discussion group ("layout:gd_notepad_list"): a list of rows as high as each note's content, with
// the author, the date and the note, a click on a row to edit its note and "btn_add" to write a new one (both go to
// the group manager, which opens the editor). Read-only for the panels: no "btn_add", rows not clickable.
// One at most, kept in the window registry under its class; the group manager gives it the team and the notes, the
// room's windows close it by class.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Service/GroupDiscuss/NotepadDetailInfo.h"
#include "Service/Im/MsgContent.h"
#include "UI/ItemDataProviderFlex.h"
#include "UI/RoomWnd.h"
#include "base/RefHeld.h"
#include "base/RefObj.h"
#include "win/Window.h"

class ChatInput;
class IGroupManager;

// One row of the notepad list: the note it shows (one reference), the note's id, a content of its own (left empty
// here) and the measured height of the note's content.
struct NotePadViewData : base::RefObj {
    NotePadViewData() : content(new Im::MsgContent) {}
    // Holds `note` (or none), dropping the note held before.
    void SetNote(NotepadDetailInfo* note) { this->note = note ? base::HoldRef(note) : nullptr; }

    std::string noteId;
    base::RefHeld<NotepadDetailInfo> note;
    base::RefHeld<Im::MsgContent> content;
    int32_t height = 0;
};

class GDNotePadListWnd : public RoomWnd {
public:
    // The content control's width in a row and in the measuring control.
    static constexpr int kContentWidth = 407;
    // Above the content: the author and time line.
    static constexpr int kHeaderHeight = 30;
    // Added to a content's measured height.
    static constexpr int kContentMargin = 6;
    // Characters (UTF-16 units) of an author's name shown before "...".
    static constexpr int kNameUnits = 6;

    GDNotePadListWnd() : RoomWnd("layout:gd_notepad_list") {}

    // Owned by `owner` (may be none) and centred on it; hidden.
    static GDNotePadListWnd* CreateWnd(win::HWND owner) { return MakeOwnedRoomWnd<GDNotePadListWnd>(owner); }
    // Without owner.
    static GDNotePadListWnd* CreateWnd() { return CreateWnd(nullptr); }

    // Read-only hides "btn_add" at once; rows bound afterwards take no clicks.
    void SetReadOnly(bool readOnly);
    // The team of the notes: "txt_title" shows the sequence; a new note gets the three texts.
    void SetTeam(std::string teamId, std::string teamSeq, std::string imDiscussId);
    // Measures each note once and shows them in order (each row holds a reference of its own; the caller keeps its
    // own), then shows the window on top without moving it.
    void SetNotes(const std::vector<NotepadDetailInfo*>& notes);

    bool IsReadOnly() const { return readOnly_; }
    const std::string& TeamId() const { return teamId_; }
    const std::string& TeamSeq() const { return teamSeq_; }
    const std::string& ImDiscussId() const { return imDiscussId_; }
    // The rows shown, in order.
    const std::vector<NotePadViewData*>& Rows() const { return adapter_->Items(); }

    // The height of a content written into the measuring control, with the margin.
    int MeasureContent(const Im::MsgContent* content);
    // An author's name as a row shows it.
    static std::string ShortName(const std::string& name);

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool OnCommand(const std::string& name, toolkit::SWindow* sender) override;

private:
    void BindItem(NotePadViewData* row, toolkit::SWindow* item);
    static int ItemHeight(const NotePadViewData* row) { return row->height + kHeaderHeight; }
    void OnEditNote(NotepadDetailInfo* note);
    void OnAddNote();

    IGroupManager* groups_ = nullptr;
    toolkit::SWindow* list_ = nullptr;
    toolkit::SWindow* add_ = nullptr;
    toolkit::SWindow* title_ = nullptr;
    ChatInput* measure_ = nullptr;
    std::shared_ptr<ItemDataProviderFlex<NotePadViewData>> adapter_ =
        std::make_shared<ItemDataProviderFlex<NotePadViewData>>();
    std::string teamId_;
    std::string teamSeq_;
    std::string imDiscussId_;
    bool readOnly_ = false;
};
