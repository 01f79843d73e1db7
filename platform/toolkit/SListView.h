// The list view with an adapter: rows built from the list's item template, item height and divider, selection
// (SetSel, EVT_LV_SELCHANGED), item clicks (EVT_LV_ITEMCLICK) and data-changed re-queries. Events of controls inside
// a row reach the host wrapped in EventOfPanel (id 10006).
// The list is virtual: rows are made and filled (getView) only for the positions that show in the list's client
// area; a row scrolled out of view is hidden and kept, to be filled again for the next position that comes into
// view (one of the same view type first). So an adapter sees getView for a position when it comes into view, and
// for every shown position after a data change; GetItemPanel answers only shown rows.
// Rows taller together than the list scroll vertically: the wheel, a vertical scroll bar at the right ("sbSkin", a
// scroll-bar skin whose frames are rail, thumb, thumb hovered, thumb pushed; the built-in one by default; "sbWid"
// its width, 8 by default) whose thumb drags and whose rail pages, the up and down keys while the list has the focus,
// and EnsureVisible; derived lists also scroll by the Win32 scroll codes (OnScroll).
// UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/SWindow.h"

namespace toolkit {

class SListView;

// One row of a list: a control tree made from the item template, relaying its controls' events to the list.
class SItemPanel : public SWindow, public ISwndContainer {
    TK_CLASS_NAME(SItemPanel, SWindow, "itempanel")
public:
    SItemPanel(SListView* list, int index);
    int GetItemIndex() const { return index_; }
    void SetItemIndex(int index) { index_ = index; }
    SListView* GetListView() const { return list_; }
    // Whether the row's controls were built from the template yet.
    bool IsInitialized() const { return initialized_; }
    bool InitFromTemplate(const pugi::xml_node& templ);
    // Drops the controls built from a template, so that the next InitFromTemplate builds the row anew.
    void ClearTemplate();
    // The adapter's view type the row was last filled as (-1 before its first fill).
    int GetViewType() const { return viewType_; }
    void SetViewType(int type) { viewType_ = type; }

    ISwndContainer* GetChildContainer() override { return this; }
    void OnDescendantClick(SWindow* source) override;
    void OnClick() override;
    // Raises EVT_ITEMPANEL_DBCLICK on the row (after the press a double-click also is).
    void OnLButtonDblClk(unsigned flags, CPoint pt) override;

    // ISwndContainer: relays to the list's container.
    bool OnFireEvent(EventArgs& evt) override;
    SHostWnd* GetHostWnd() override;
    void OnRedraw(const CRect& rc) override;
    SWND GetFocus() const override;
    void OnSetSwndFocus(SWND swnd) override;
    SWND GetCapture() const override;
    SWND OnSetSwndCapture(SWND swnd) override;
    bool OnReleaseSwndCapture() override;
    bool RegisterTimelineHandler(ITimelineHandler* handler) override;
    bool UnregisterTimelineHandler(ITimelineHandler* handler) override;
    void RequestRelayout() override;
    void DeleteLater(std::unique_ptr<SWindow> wnd) override;

private:
    ISwndContainer* Outer() const;

    SListView* list_;
    int index_;
    bool initialized_ = false;
    int viewType_ = -1;
};

// What a list shows: the number of rows and how each row is filled.
class ILvAdapter {
public:
    virtual ~ILvAdapter() = default;
    virtual int getCount() = 0;
    // Fills a row; on first use the row is empty: build it with row->InitFromTemplate(templ) first.
    virtual void getView(int position, SItemPanel* row, const pugi::xml_node& templ) = 0;
    // The view type of the row at `position` (0 .. getViewTypeCount() - 1): rows of different types are built from
    // different parts of the template. A row that was filled as another type is emptied before getView, so that
    // getView builds it anew; a row of the same type is handed back with its controls. `state` is the row's state
    // (WndState_*).
    virtual int getItemViewType(int /*position*/, unsigned /*state*/) { return 0; }
    virtual int getViewTypeCount() { return 1; }
    // A row was clicked.
    virtual void onItemClick(int /*position*/) {}
    // The list was scrolled to its end (its last row shows in full).
    virtual void onReachEnd() {}
    // The height of the row at `position` in a list of rows one below the other, asked when the data changed; below
    // 0 (the default) the list's item height.
    virtual int getViewDesiredHeight(int /*position*/) { return -1; }
    // The text of the row at `position` where one line stands for it (a drop-down list view's box); empty by default.
    virtual std::wstring getItemDesc(int /*position*/) { return std::wstring(); }
    // The lists showing the adapter observe it: each is called when the adapter's data changed (one adapter may
    // back several lists). An empty observer removes the list's.
    void SetDataSetObserver(const void* list, std::function<void()> observer) {
        std::erase_if(observers_, [list](const auto& o) { return o.first == list; });
        if (observer) observers_.emplace_back(list, std::move(observer));
    }
    void notifyDataSetChanged() {
        // A list may stop observing while it is told: the calls run on a copy.
        const auto observers = observers_;
        for (const auto& o : observers) o.second();
    }

private:
    std::vector<std::pair<const void*, std::function<void()>>> observers_;
};

class SListView : public SWindow {
    TK_CLASS_NAME(SListView, SWindow, "listview")
public:
    SListView();
    ~SListView() override;
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void OnInitFinished(const pugi::xml_node& node) override;
    void UpdateChildrenPosition() override;
    void OnPaint(IRenderTarget* rt) override;

    void SetAdapter(std::shared_ptr<ILvAdapter> adapter);
    std::shared_ptr<ILvAdapter> GetAdapter() const { return adapter_; }
    // Re-queries the adapter: the rows' count and heights, and every shown row is filled again.
    void onDataSetChanged();
    // The adapter's rows (shown or not).
    int GetItemCount() const { return count_; }
    // The row showing `position`, or null when that position is out of view (or out of range).
    SItemPanel* GetItemPanel(int position) const;
    // The shown positions: from GetFirstShown() to GetFirstShown() + GetShownCount() - 1.
    int GetFirstShown() const { return first_; }
    int GetShownCount() const { return static_cast<int>(rows_.size()); }
    int GetItemHeight() const { return itemHeight_; }
    // The height of the row at `position`: the adapter's, else the item height.
    int GetRowHeight(int position) const;
    int GetDividerSize() const { return dividerSize_; }
    void SetSel(int position, bool notify = false);
    int GetSel() const { return sel_; }
    const pugi::xml_node GetTemplate() const;
    void OnItemClicked(SItemPanel* row);

    // ---- Scrolling ----
    // Pixels of the rows scrolled above the list's top, 0 to GetScrollMax().
    int GetScrollPos() const { return scrollPos_; }
    // Clamps to the range; answers whether the position changed.
    bool SetScrollPos(int pos);
    int GetScrollMax() const;
    // Height of all rows with their dividers.
    int GetContentHeight() const;
    // Scrolls the least needed to show the whole row.
    void EnsureVisible(int position);
    bool HasScrollBar() const { return GetContentHeight() > GetChildrenLayoutRect().Height(); }
    // The bar and its thumb in host coordinates (empty without a bar).
    CRect GetScrollBarRect() const;
    CRect GetThumbRect() const;

    bool OnMouseWheel(unsigned flags, short delta, CPoint pt) override;
    void OnLButtonDown(unsigned flags, CPoint pt) override;
    void OnLButtonUp(unsigned flags, CPoint pt) override;
    void OnMouseMove(unsigned flags, CPoint pt) override;
    void OnMouseLeave() override;
    void OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) override;

protected:
    // The scroll step of a direction: the item height vertically; 0 horizontally (the list does not scroll so).
    int GetScrollLineSize(bool vertical) const { return vertical ? itemHeight_ : 0; }
    // Scrolls vertically by a Win32 scroll code: SB_LINEUP 0 and SB_LINEDOWN 1 by one item height, SB_PAGEUP 2 and
    // SB_PAGEDOWN 3 by the visible height, SB_THUMBPOSITION 4 and SB_THUMBTRACK 5 to the pixel position `pos`,
    // SB_TOP 6, SB_BOTTOM 7 (clamped to the range). Answers false for the horizontal direction and unknown codes.
    bool OnScroll(bool vertical, int code, int pos);
    // Tiles of `width` pixels side by side, as many per line as fit beside the scroll bar (0: one full-width row
    // per line).
    void SetTileWidth(int width) { tileWidth_ = width; }
    // Tiles keep `margin` pixels between each other and the list's edges.
    void SetTileMargin(int margin) { tileMargin_ = margin; }

private:
    int TileColumns() const;
    // The top of the row at `position` below the first row's top.
    int RowTop(int position) const;
    // From one line's top to the next.
    int LineStep() const;
    // Where the row of `position` stands now (host coordinates).
    CRect RowRect(int position) const;
    // The positions whose rows reach into the client area: [*from, *to).
    void ShownRange(int* from, int* to) const;
    // Reads the count and the rows' heights from the adapter.
    void ReadData();
    // Makes the shown rows match the shown range (filling the rows that come into view, and all of them when
    // `refillAll`), then places them; repeats when a fill changed the data or the scroll position. Answers false
    // when the list was destroyed by a fill (nothing of it may be touched then).
    bool Realize(bool refillAll);
    bool RealizeOnce(bool refillAll);
    // A hidden kept row, one of `type` first, or a new one.
    SItemPanel* TakeRow(int type);
    // Hides a row that left the view and keeps it.
    void Park(SItemPanel* row);
    void FillRow(int position, SItemPanel* row);
    void PlaceRows();
    void DrawScrollBar(IRenderTarget* rt);
    std::shared_ptr<ISkinObj> ScrollBarSkin() const;

    std::shared_ptr<ILvAdapter> adapter_;
    int count_ = 0;                  // the adapter's rows
    int first_ = 0;                  // the position rows_[0] shows
    std::vector<SItemPanel*> rows_;  // children of the list showing first_, first_ + 1, ... in order
    std::vector<SItemPanel*> kept_;  // children of the list out of view: hidden, to be filled again
    bool realizing_ = false;         // rows are being filled
    bool dataChanged_ = false;       // the adapter's data changed while rows were filled
    bool moved_ = false;             // the list was scrolled or laid out while rows were filled
    pugi::xml_document template_;
    int itemHeight_ = 30;
    std::vector<int> rowHeights_;  // the adapter's answers per position, below 0 for the item height
    std::vector<int> rowTops_;     // the top of each row below the first row's top (rows one below the other)
    int tileWidth_ = 0;
    int tileMargin_ = 0;
    int dividerSize_ = 0;
    COLORREF dividerColor_ = CR_INVALID;
    int sel_ = -1;
    int scrollPos_ = 0;
    int sbWidth_ = 8;
    std::string sbSkinName_;
    bool thumbHover_ = false;
    bool dragging_ = false;
    int dragStartY_ = 0;
    int dragStartPos_ = 0;
};

// "tileview": the list view laying its items out as tiles, line by line; the template's "itemWidth" and
// "itemHeight" give the tile size, "marginSize" the space around tiles. The template's "colorSelected" fills the
// selected tile's background; with "trackMouseEvent" its "colorHover" fills the one under the cursor. The vertical
// scroll bar and the adapter work as for the list.
class STileView : public SListView {
    TK_CLASS_NAME(STileView, SListView, "tileview")
public:
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void OnInitFinished(const pugi::xml_node& node) override;
    void OnPaint(IRenderTarget* rt) override;
    // The tile under the cursor (-1: none, or mouse tracking off).
    int GetHoverItem();

private:
    COLORREF colorHover_ = CR_INVALID;
    COLORREF colorSelected_ = CR_INVALID;
    bool trackMouse_ = false;
};

}  // namespace toolkit
