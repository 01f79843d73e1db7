// Base of the small modeless boxes that pop up centred over a control of another window (the main window's
// buttons): a pop-up owned by that control's host window, with the access rules of its controls, a result callback
// of (code, text), and on destruction the focus handed back to the parent control's host window.
//
// A box class supplies its layout and a creation function (new, then CreateBox with its fixed size), finds its controls
// on WM_INITDIALOG, reports through `resultCallback_` and closes itself with Close.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>

#include "Manager/IWndManager.h"
#include "UI/UIAccessHostWndImpl.h"
#include "UI/WndBase.h"

namespace giftbox {
// The control's rectangle on the screen, mapped through its host window; unmapped without a host, empty for null.
toolkit::CRect ScreenRectOf(const toolkit::SWindow* control);
// The top-left corner that centres a window of `size` over `area` (integer halves of the differences).
toolkit::CPoint CentredOver(const toolkit::CRect& area, toolkit::CSize size);
}  // namespace giftbox

class GiftMessageBoxBase : public UIAccessHostWndImpl<GiftMessageBoxBase> {
public:
    using ResultCallback = std::function<void(int code, const std::string& text)>;

    // `parent` belongs to another window and is not owned; it may be null.
    GiftMessageBoxBase(const std::string& layoutResId, toolkit::SWindow* parent);

    // Creates the native window as a pop-up owned by the parent's host window at (0, 0) with the given size (0 and 0
    // take the layout's), hidden, and sends it WM_INITDIALOG. Answers false when the window cannot be created (its
    // layout did not load): the window is destroyed at once and its final message has deleted this object, which the
    // caller must not touch again.
    bool CreateBox(int cx, int cy);
    // Shows the box and centres it over the parent control's rectangle on the screen (unmapped without a host).
    void ShowCenter();
    // Resizes to the current width and `height` without moving, shown without activation.
    void SetHeight(int height);
    // The native window of the parent control's host window; null without a parent control or host.
    win::HWND GetParentHwnd() const;
    toolkit::SWindow* GetParentControl() const { return parent_; }

protected:
    // Calls the result callback when one is set.
    void Report(int code, const std::string& text = {}) const {
        if (resultCallback_) resultCallback_(code, text);
    }
    // WM_DESTROY: the toolkit's destroy handling, the parent's host window activated, then the destroyed event.
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

    toolkit::SWindow* parent_;
    ResultCallback resultCallback_;
};

// The registered box of class Box (one per class), or a new one made by Box::CreateWnd(parent) and registered; the
// registry drops it when it is destroyed. Null without a registry or when the box cannot be made.
template <class Box>
Box* GetOrCreateBox(IWndManager* registry, toolkit::SWindow* parent) {
    if (!registry) return nullptr;
    const WndKey key = IWndManager::KeyOf<Box>();
    if (const WndEntry* entry = registry->FindWnd(key)) return dynamic_cast<Box*>(entry->wnd);
    Box* box = Box::CreateWnd(parent);
    if (!box) return nullptr;
    registry->RegisterWnd(key, WndEntry{key, static_cast<IWnd*>(box)});
    return box;
}
