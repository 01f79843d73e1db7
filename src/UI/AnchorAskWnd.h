// The live anchor's on-stage request window ("麦序", "layout:ask_anchor_list"): the anchor on the microphone with
// "下麦", and the other anchors' requests, each to agree to, waiting for the applicant's confirmation with its
// seconds left, timed out or confirmed. The window decides nothing: the two actions go to the AskAction its opener
// hands it, and the answers move the rows. A busy flag (set by the opener and by a running count-down) tells the
// opener that an operation runs. One per process, owned by the main window.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Service/ChatRoom/MemAskData.h"
#include "UI/ItemDataProvider.h"
#include "UI/RoomWnd.h"

class AnchorAskWnd : public RoomWnd {
public:
    static constexpr int kTickMs = 1000;
    // The actions: the anchor leaves the microphone (no row, no answer), agree to a request (the row).
    static constexpr int kActionLeave = 0;
    static constexpr int kActionAgree = 1;

    AnchorAskWnd();
    ~AnchorAskWnd() override;

    // Owned by and centred on the main window; hidden.
    static AnchorAskWnd* CreateWnd() { return MakeRoomWnd<AnchorAskWnd>(); }

    // The requests to list (a reference kept to each); forgets the confirming row.
    void SetAskList(const std::vector<MemAskData*>& rows);
    // Shows the anchor on the microphone from `anchor` (the caller keeps its record), keeps `action` and shows the
    // window.
    void SetOnlineAnchor(MemAskData* anchor, AskAction action);
    bool IsOperating() const { return operating_; }
    void SetOperating(bool operating) { operating_ = operating; }

    size_t AskCount() const { return asks_->Items().size(); }
    const std::vector<MemAskData*>& AskRows() const { return asks_->Items(); }
    const MemAskData* ConfirmingRow() const { return confirming_; }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    bool OnCommand(const std::string& name, toolkit::SWindow* sender) override;

private:
    void FillRow(MemAskData* row, toolkit::SWindow* panel);
    void OnTick();
    void OnAgree(MemAskData* row);
    void OnAgreeDone(MemAskData* row, int code, intptr_t value);
    bool IsListed(const MemAskData* row) const;

    std::shared_ptr<ItemDataProvider<MemAskData>> asks_;
    AskAction action_;
    uint64_t tickTimer_ = 0;
    MemAskData* confirming_ = nullptr;  // a listed row, not owned
    bool operating_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
