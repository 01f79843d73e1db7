// "comboview": a drop-down list view. The closed box shows the chosen row's text (the adapter's getItemDesc) and an
// arrow; a click drops a pop-up host window below the box holding a list view over the same adapter, built from the
// combo view's "template" (its "itemHeight" gives the row height). Clicking a row chooses it (EVT_CB_SELCHANGE on
// the combo view, then the adapter's onItemClick) and closes the list; a click on the box while the list is down
// closes it too. "dropHeight" (200 by default) caps the list's height; shorter lists fit their rows.
// Attributes: "colorBorder", "colorArrow", "textPadding" (6); text colour and font from the control's style.
// Not provided: an editable box, keyboard choosing in the closed box, closing when another window is clicked.
// UI thread only.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>

#include "toolkit/SListView.h"
#include "toolkit/SWindow.h"

namespace toolkit {

class SHostWnd;

class SComboView : public SWindow {
    TK_CLASS_NAME(SComboView, SWindow, "comboview")
public:
    SComboView();
    ~SComboView() override;
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void OnInitFinished(const pugi::xml_node& node) override;
    void OnPaint(IRenderTarget* rt) override;
    void OnLButtonDown(unsigned flags, CPoint pt) override;
    void OnDestroy() override;

    void SetAdapter(std::shared_ptr<ILvAdapter> adapter);
    std::shared_ptr<ILvAdapter> GetAdapter() const { return adapter_; }
    int GetCount() const { return adapter_ ? adapter_->getCount() : 0; }
    // Chooses row `index` (-1: none) and takes its text from the adapter; with `notify` fires EVT_CB_SELCHANGE when
    // the choice changed. Out-of-range indexes change nothing.
    void SetCurSel(int index, bool notify = false);
    int GetCurSel() const { return sel_; }
    // GetWindowText: the chosen row's description, empty without a choice.

    // Drops the list down below the box (nothing when it is down already or there is no host window).
    void DropDown();
    // Closes the dropped list.
    void CloseUp();
    bool IsDropped() const { return drop_ != nullptr; }
    // The list view of the dropped list, null while it is closed.
    SListView* GetDropList() const;
    int GetDropHeight() const { return dropHeight_; }
    int GetItemHeight() const { return itemHeight_; }

private:
    class DropHost;
    void OnDataSetChanged();
    void OnRowClicked(int index);

    std::shared_ptr<ILvAdapter> adapter_;
    pugi::xml_document template_;
    int sel_ = -1;
    int dropHeight_ = 200;
    int itemHeight_ = 30;
    int textPadding_ = 6;
    COLORREF colorBorder_ = CR_INVALID;
    COLORREF colorArrow_ = CR_INVALID;
    DropHost* drop_ = nullptr;  // owned by its native window
};

}  // namespace toolkit
