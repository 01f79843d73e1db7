// The assistant's on-stage window ("麦序", "layout:ask_assistant_list"): on one page the room's anchors, on the
// microphone first (with the time on it and "下麦"), then off it ("上麦"), then gone; on the other the switch that
// lets anchors take the microphone unasked and the anchors' requests, each to accept, waiting for the applicant's
// confirmation, timed out or confirmed. The window decides nothing: every action goes to the AskAction its opener
// hands it, and the answers move the rows. While an action runs (or a count-down), a second click only shows what
// runs. One per process, owned by the main window.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Service/ChatRoom/MemAskData.h"
#include "UI/ItemDataProvider.h"
#include "UI/RoomWnd.h"

class AssistantWnd : public RoomWnd {
public:
    static constexpr int kTickMs = 1000;
    // The actions: ask the permit switch, set it (1 or 0 in the pointer), put the row's anchor on the microphone,
    // take the live anchor off it, accept a request.
    static constexpr int kActionQueryPermit = 0;
    static constexpr int kActionSetPermit = 1;
    static constexpr int kActionOnMic = 2;
    static constexpr int kActionOffMic = 3;
    static constexpr int kActionAccept = 4;

    AssistantWnd();
    ~AssistantWnd() override;

    // Owned by and centred on the main window; hidden.
    static AssistantWnd* CreateWnd() { return MakeRoomWnd<AssistantWnd>(); }

    // Keeps `action`, shows the window and asks the permit switch's state.
    void StartRefresh(AskAction action);
    // The room's anchors (a reference kept to each), ordered: on the microphone, off it, gone; other states dropped.
    void SetAnchorList(const std::vector<MemAskData*>& rows);
    // The requests to list (a reference kept to each); forgets the confirming request.
    void SetAskList(const std::vector<MemAskData*>& rows);
    // An anchor's new state (0 on the microphone since `tick`, 1 off it, 2 gone); an anchor going on marks every other
    // anchor still in the room as off.
    void UpdateAnchorListItem(const MemAskData* update);
    bool IsOperating() const { return operating_; }

    const std::vector<MemAskData*>& AnchorRows() const { return anchors_->Items(); }
    const std::vector<MemAskData*>& AskRows() const { return asks_->Items(); }
    size_t AskCount() const { return asks_->Items().size(); }
    const std::wstring& BusyText() const { return busyText_; }
    bool IsPermitChecked() const;

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    bool OnCommand(const std::string& name, toolkit::SWindow* sender) override;

private:
    void FillAnchor(MemAskData* row, toolkit::SWindow* panel);
    void FillRequest(MemAskData* row, toolkit::SWindow* panel);
    void ShowAnchors(std::vector<MemAskData*> rows);
    void OnUpTick();
    void OnConfirmTick();
    void OnRowAction(int action, MemAskData* row);
    void OnPermitClicked();
    void OnMicDone(const std::string& userId);
    void OnOffMicDone(MemAskData* row);
    void OnAcceptDone(MemAskData* row, int code, intptr_t value);
    bool IsListed(const std::vector<MemAskData*>& rows, const MemAskData* row) const;
    void SetPermit(bool checked);

    std::shared_ptr<ItemDataProvider<MemAskData>> anchors_;
    std::shared_ptr<ItemDataProvider<MemAskData>> asks_;
    AskAction action_;
    uint64_t upTimer_ = 0;
    uint64_t confirmTimer_ = 0;
    MemAskData* onMic_ = nullptr;       // a listed anchor, not owned
    MemAskData* confirming_ = nullptr;  // a listed request, not owned
    bool operating_ = false;
    std::wstring busyText_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
