// The emoticon picker of the chat input and of the ask wall's answer window: a pop-up grid of the program's 115
// emoticons as tiles. Popped up centred on a point's x with its bottom edge on its y, it reports each picked
// emoticon's code to the last opener's function and stays open; it hides once the keyboard focus leaves it (after
// the current message) and shows again on the next Popup. One per program in the window registry.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>

#include "UI/WndBase.h"
#include "toolkit/SListView.h"
#include "toolkit/Types.h"

namespace Im {
class IImService;
}

class EmoticonSelector : public WndBase, public toolkit::ILvAdapter {
public:
    using Selection = std::function<void(const std::string& code)>;
    static constexpr int kEmoticonCount = 115;

    // The registry's creator: a hidden pop-up tool window without owner; null when its window could not be made.
    static EmoticonSelector* CreateWnd();

    // Keeps `selection` in place of the previous opener's, then shows the picker centred on `x` with its bottom edge
    // at `y` (screen; the top may lie above the screen).
    void Popup(int x, int y, Selection selection);
    // Reports `code` as the picked emoticon, as a tile click does.
    void Select(const std::string& code);

    toolkit::CPoint GetPoppedAt() const { return poppedAt_; }
    toolkit::STileView* GetTileView();

    // ILvAdapter: tile p shows emoticon number p + 1.
    int getCount() override { return kEmoticonCount; }
    void getView(int position, toolkit::SItemPanel* tile, const pugi::xml_node& templ) override;

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    EmoticonSelector();
    ~EmoticonSelector() override;

    Im::IImService* Im();
    void OnTileClicked(toolkit::SWindow* button);

    Im::IImService* im_;
    Selection selection_;
    toolkit::CPoint poppedAt_;
};
