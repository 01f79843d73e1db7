// The room's questionnaires as the anchor or an assistant sees them: cover, title and reward, a button to push one
// to the viewers ("推送"), a link to set its reward ("设置奖金") and, once pushed, a result button that points to
// the platform's back office. The window calls no service: its owner binds the callbacks and feeds the list. One
// window of the class at a time (the window registry).
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Service/Que/AnchorQue.h"
#include "UI/ItemDataProvider.h"
#include "UI/QueListItems.h"
#include "UI/RoomPopup.h"
#include "base/RefObj.h"

class QueAnchorWnd : public RoomPopup {
public:
    // One shown questionnaire.
    struct MemberViewData : base::RefObj {
        std::string intgId;
        std::string intgTitle;
        std::string intgAuthor;
        std::string intgPic;
        bool coverPending = true;  // the cover is still to be asked for, at the item's first showing
        bool coverLoaded = false;  // the cover request has ended (or there was none)
        std::string coverPath;     // the loaded cover, empty for the default picture
        bool isPush = false;
        int rpMoney = 0;  // fen per red packet
        int rpCount = 0;
        toolkit::SWindow* view = nullptr;  // the row showing the item, null when none
        bool busy = false;                 // a publish or reward operation runs
    };
    using Done = std::function<void(int code, const std::string& text)>;
    // Completion of the reward window, possibly several times: code 0 a reward was set (money per packet in fen and
    // count), code 2 the window closed.
    using PacketDone = std::function<void(int code, const std::string& text, const std::string& redPacketId,
                                          int moneyPerPacketFen, int packetCount)>;
    using ConfigPacketCallback =
        std::function<void(const std::string& intgId, int moneyPerPacketFen, int packetCount, PacketDone done)>;
    using PublishCallback = std::function<void(const std::string& intgId, Done done)>;
    using ShowResultCallback = std::function<void(const std::string& intgId, const std::string& title, Done done)>;

    static constexpr int kCodeAlreadyPushed = -40;
    static constexpr int kPacketSet = 0;
    static constexpr int kPacketWindowClosed = 2;

    // The registry's creator: a hidden window owned by `owner`, initialised at once; null when it could not be made.
    static QueAnchorWnd* CreateWnd(win::HWND owner);
    ~QueAnchorWnd() override;

    void SetOnConfigPacket(ConfigPacketCallback callback) { onConfigPacket_ = std::move(callback); }
    void SetOnPublish(PublishCallback callback) { onPublish_ = std::move(callback); }
    // Kept for the owner; the result button points to the back office instead of calling it.
    void SetOnShowResult(ShowResultCallback callback) { onShowResult_ = std::move(callback); }
    void SetOnLoadCover(quelist::LoadCover callback) { onLoadCover_ = std::move(callback); }

    // Shows `records`: questionnaires already shown keep their place and their pushed state, new ones come on top in
    // the given order. An empty list shows the empty page.
    void UpdateList(const std::vector<AnchorQue*>& records);
    // A questionnaire was pushed: its item becomes pushed, or a new item for it comes on top.
    void UpdateItem(const AnchorQue& record);

    const std::vector<MemberViewData*>& Items() const { return items_; }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;

private:
    QueAnchorWnd();

    void BindItem(MemberViewData* item, toolkit::SWindow* view);
    void Refill(MemberViewData* item);
    void ShowList();
    void Publish(MemberViewData* item);
    void ConfigPacket(MemberViewData* item);
    void ReleaseItems();

    std::vector<MemberViewData*> items_;  // one reference each
    std::shared_ptr<ItemDataProvider<MemberViewData>> adapter_;
    ConfigPacketCallback onConfigPacket_;
    PublishCallback onPublish_;
    ShowResultCallback onShowResult_;
    quelist::LoadCover onLoadCover_;
};
