// The drop-down list of media sources under the room's media-share button: the entries its opener supplies (the
// installed players and the entry that plays a video) shown at a point; it reports the clicked entry once and hides
// after the current message; losing the focus hides it without a choice. One per program in the window registry.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Service/ProcDetect/ProcInfo.h"
#include "UI/ItemDataProvider.h"
#include "UI/WndBase.h"
#include "toolkit/Types.h"

class ExternalMediaWnd : public WndBase {
public:
    using Choice = std::function<void(ProcInfo*)>;

    // The registry's creator: a hidden pop-up tool window; null when its window could not be made.
    static ExternalMediaWnd* CreateWnd();

    // Placement flags of Show: the point is the list's top centre (kCentreX) or top right (kRight), its left middle
    // (kMiddleY) or bottom left (kBottom); without them the top left. kCentreX wins over kRight, kMiddleY over
    // kBottom; other bits are ignored.
    static constexpr int kCentreX = 0x2;
    static constexpr int kRight = 0x4;
    static constexpr int kMiddleY = 0x10;
    static constexpr int kBottom = 0x20;

    // Shows `entries` (the list takes a reference on each) at (x, y) (screen) placed by `flags`, 110 wide and as
    // high as the rows (HeightFor).
    void Show(const std::vector<ProcInfo*>& entries, int flags, int x, int y, Choice choice);
    // Reports entry `index` as the user's choice (as a click on its row does) once, and hides the list after the
    // current message.
    void Choose(int index);

    int GetFlags() const { return flags_; }
    toolkit::CPoint GetShownAt() const { return shownAt_; }
    int GetEntryCount() const { return adapter_->getCount(); }
    ProcInfo* GetEntry(int index) const { return adapter_->GetItem(index); }
    // The height for `rows` entries: a margin of 14 above and below, 31 a row, no divider after the last; 0 without
    // entries.
    static int HeightFor(int rows) { return rows > 0 ? 28 + rows * 31 - 1 : 0; }
    // The window's place for a list of `height` shown at (x, y) with `flags` (screen).
    static toolkit::CPoint PlaceFor(int flags, int x, int y, int height);

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    ExternalMediaWnd();
    ~ExternalMediaWnd() override = default;

    std::shared_ptr<ItemDataProvider<ProcInfo>> adapter_;
    Choice choice_;
    int flags_ = 0;
    toolkit::CPoint shownAt_;
};
