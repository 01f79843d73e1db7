// The control base of the DirectUI toolkit: a node of a host window's control tree with its attributes, position,
// states, style, text, events, timers, focus and capture, painting and message handling.
// UI thread only: a control lives on the thread of its host window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/Events.h"
#include "toolkit/LayoutPos.h"
#include "toolkit/SEventSet.h"
#include "toolkit/SwndStyle.h"
#include "toolkit/Types.h"
#include "win/Message.h"

namespace pugi {
class xml_node;
}

namespace toolkit {

class IRenderTarget;
class ISkinObj;
class SWindow;
class SHostWnd;

using SWND = uint32_t;  // handle of a control; never reused

// Called by the host window's timeline at its fixed period.
class ITimelineHandler {
public:
    virtual ~ITimelineHandler() = default;
    virtual void OnNextFrame() = 0;
};

// What a control needs from the window that holds its tree: a host window, or a list row that relays to one.
class ISwndContainer {
public:
    virtual ~ISwndContainer() = default;
    virtual bool OnFireEvent(EventArgs& evt) = 0;
    virtual SHostWnd* GetHostWnd() = 0;
    virtual void OnRedraw(const CRect& rc) = 0;
    virtual SWND GetFocus() const = 0;
    virtual void OnSetSwndFocus(SWND swnd) = 0;
    virtual SWND GetCapture() const = 0;
    virtual SWND OnSetSwndCapture(SWND swnd) = 0;
    virtual bool OnReleaseSwndCapture() = 0;
    virtual bool RegisterTimelineHandler(ITimelineHandler* handler) = 0;
    virtual bool UnregisterTimelineHandler(ITimelineHandler* handler) = 0;
    virtual void RequestRelayout() = 0;
    // Keeps a removed control alive until the message that removed it has been handled.
    virtual void DeleteLater(std::unique_ptr<SWindow> wnd) = 0;
};

// Class-name support: `TK_CLASS_NAME(SButton, SWindow, "button")` inside a control class.
#define TK_CLASS_NAME(theclass, baseclass, xmlname)                                                                    \
public:                                                                                                                \
    static const char* GetClassName() { return xmlname; }                                                              \
    const char* GetObjectClass() const override { return xmlname; }                                                    \
    bool IsClass(const char* name) const override { return std::string(name) == xmlname || baseclass::IsClass(name); } \
                                                                                                                       \
private:

class SWindow {
public:
    SWindow();
    virtual ~SWindow();
    SWindow(const SWindow&) = delete;
    SWindow& operator=(const SWindow&) = delete;

    static const char* GetClassName() { return "window"; }
    virtual const char* GetObjectClass() const { return "window"; }
    virtual bool IsClass(const char* name) const { return std::string(name) == "window"; }

    // Looks a control up by handle; null once it is gone.
    static SWindow* FromSwnd(SWND swnd);
    SWND GetSwnd() const { return swnd_; }

    // ---- Attributes ----
    // S_OK: handled (repainted when not loading); S_FALSE: handled, nothing more; E_FAIL: refused, the control is
    // unchanged and the refusal is logged.
    virtual HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading);
    HRESULT SetAttributeUtf8(const std::string& name, const std::string& value, bool loading = false);
    // The attribute as written in the control's XML element ("" when absent).
    std::string GetXmlAttribute(const std::string& name) const;
    bool HasXmlAttribute(const std::string& name) const;
    // Controls nest at most this deep below the root of their tree (a host window): a layout that would nest deeper
    // is refused whole, with an error line, before any control of it is made.
    static constexpr int kMaxNesting = 256;
    // Builds the control from its XML element: attributes, then children, then OnInitFinished and EVT_CREATE. False
    // (nothing built) when the element would nest controls deeper than kMaxNesting.
    bool InitFromXml(const pugi::xml_node& node);
    // Adds the controls of an XML fragment ("<button .../><text .../>") as children; answers false when the
    // fragment cannot be read or names an unknown class.
    bool CreateChildren(const std::string& xml);
    virtual void OnInitFinished(const pugi::xml_node& node);

    // ---- Identity ----
    int GetID() const { return id_; }
    void SetID(int id) { id_ = id; }
    const std::string& GetName() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }

    // ---- Tree ----
    SWindow* GetParent() const { return parent_; }
    size_t GetChildrenCount() const { return children_.size(); }
    SWindow* GetChild(size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }
    SWindow* InsertChild(std::unique_ptr<SWindow> child, int index = -1);
    // Destroys a child (its EVT_DESTROY fires, its subtree is destroyed); answers false for a non-child.
    bool DestroyChild(SWindow* child);
    void DestroyAllChildren();
    // Destroys this control through its parent.
    bool DestroyWindow();
    SWindow* FindChildByName(const std::string& name, int depth = -1);
    SWindow* FindChildByName(const std::wstring& name, int depth = -1);
    SWindow* FindChildByID(int id, int depth = -1);
    template <class T>
    T* FindChildByName2(const std::string& name, int depth = -1) {
        return dynamic_cast<T*>(FindChildByName(name, depth));
    }
    template <class T>
    T* FindChildByName2(const std::wstring& name, int depth = -1) {
        return dynamic_cast<T*>(FindChildByName(name, depth));
    }
    ISwndContainer* GetContainer() const { return container_; }
    virtual void SetContainer(ISwndContainer* container);
    // The container given to children (a list row gives itself).
    virtual ISwndContainer* GetChildContainer() { return container_; }
    // A click completed on a control inside this one.
    virtual void OnDescendantClick(SWindow* /*source*/) {}
    SHostWnd* GetHostWnd() const;
    win::HWND GetHostHwnd() const;

    // ---- Text ----
    virtual std::wstring GetWindowText() const { return text_; }
    virtual void SetWindowText(const std::wstring& text);
    void SetWindowText(const std::string& utf8);
    std::wstring GetToolTipText() const { return tip_; }

    // ---- Geometry ----
    CRect GetWindowRect() const { return rect_; }
    void GetWindowRect(CRect* rc) const { *rc = rect_; }
    // The window rectangle without the margin.
    virtual CRect GetClientRect() const;
    void GetClientRect(CRect* rc) const { *rc = GetClientRect(); }
    // The client rectangle without the inset: where text and children go.
    virtual CRect GetChildrenLayoutRect() const;
    // Places the control; from then on the layout leaves it where it is ("float").
    void Move(const CRect& rc);
    // x, y and an optional size (-1 keeps the current one).
    void Move(int x, int y, int cx = -1, int cy = -1);
    // The control's own wish for its size; -1 for an extent that is not fixed.
    virtual CSize GetDesiredSize(int widthHint, int heightHint);
    // Lays the children out again at the next chance (or now, when the host is idle in a test).
    void RequestRelayout();
    // Lays the children out inside the client area now.
    virtual void UpdateChildrenPosition();
    LayoutParam& GetLayoutParam() { return layout_; }
    // Direction (+1/-1) and size of one "pos" coordinate; false when the control has no such coordinate.
    bool GetLayoutPos(size_t index, PosItem* item) const;
    bool SetLayoutPos(size_t index, const PosItem& item);
    bool IsFloat() const { return float_; }

    // ---- States ----
    unsigned GetState() const { return state_; }
    unsigned ModifyState(unsigned add, unsigned remove, bool update = false);
    bool IsVisible(bool checkParent = false) const;
    void SetVisible(bool visible, bool update = false);
    bool IsDisabled(bool checkParent = false) const;
    void EnableWindow(bool enable, bool update = false);
    bool IsChecked() const { return (state_ & WndState_Check) != 0; }
    void SetCheck(bool checked);
    // Whether a mouse click or the Tab key may focus the control ("focusable").
    virtual bool IsFocusable() const { return focusable_; }
    // Whether the control takes the Tab key itself ("wantTab") instead of the host moving the focus on.
    virtual bool WantsTab() const { return wantTab_; }

    // ---- Style and skin ----
    SwndStyle& GetStyle() { return style_; }
    const SwndStyle& GetStyle() const { return style_; }
    std::shared_ptr<ISkinObj> GetSkin() const { return bgSkin_; }
    void SetSkin(std::shared_ptr<ISkinObj> skin) { bgSkin_ = std::move(skin); }
    const std::string& GetCursorName() const { return style_.cursor; }
    uintptr_t GetUserData() const { return userData_; }
    uintptr_t SetUserData(uintptr_t data) {
        uintptr_t old = userData_;
        userData_ = data;
        return old;
    }

    // ---- Painting ----
    void Invalidate();
    void InvalidateRect(const CRect& rc);
    // Paints this control and its visible children (called by the host).
    void PaintTree(IRenderTarget* rt);
    virtual void OnPaint(IRenderTarget* rt);
    virtual void OnEraseBkgnd(IRenderTarget* rt);
    // Selects the style's font and text colour for the state; AfterPaint restores them.
    void BeforePaint(IRenderTarget* rt);
    void AfterPaint(IRenderTarget* rt);
    virtual void DrawText(IRenderTarget* rt, const std::wstring& text, CRect rc, unsigned format);
    virtual void DrawFocus(IRenderTarget* /*rt*/) {}

    // ---- Events ----
    SEventSet* GetEventSet() { return &events_; }
    int SubscribeEvent(int id, EventHandler handler) { return events_.subscribeEvent(id, std::move(handler)); }
    bool UnsubscribeEvent(int id, int subscription) { return events_.unsubscribeEvent(id, subscription); }
    // Own subscribers first; an unhandled event goes on to the container (host window or list row).
    virtual bool FireEvent(EventArgs& evt);
    bool FireCommand();

    // ---- Input ----
    void SetCapture();
    void ReleaseCapture();
    bool IsCaptured() const;
    void SetFocus();
    void KillFocus();
    bool IsFocused() const;
    // Deepest visible, enabled control at a host point (this control when none of its children takes it).
    virtual SWindow* SwndFromPoint(CPoint pt, bool includeDisabled = false);

    // ---- Timers and timeline ----
    bool SetTimer(char id, unsigned elapseMs);
    void KillTimer(char id);
    bool RegisterTimelineHandler(ITimelineHandler* handler);
    bool UnregisterTimelineHandler(ITimelineHandler* handler);

    // ---- Messages ----
    // Runs the control's handler of a message; `handled` tells whether one took it.
    win::LRESULT SSendMessage(win::UINT msg, win::WPARAM wp = 0, win::LPARAM lp = 0, bool* handled = nullptr);
    // Messages without their own handler below (controls override it to take more).
    virtual bool OnWindowMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT* result);
    // The control's message entry before its own message map: answering true ends the message there, with
    // `*result` as its answer and `*handled` as whether it counts as handled.
    virtual bool PreMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT* result, bool* handled) {
        (void)msg, (void)wp, (void)lp, (void)result, (void)handled;
        return false;
    }

    virtual int OnCreate(void* params);
    virtual void OnDestroy();
    virtual void OnSize(unsigned type, CSize size);
    virtual void OnShowWindow(bool show, unsigned status);
    virtual void OnLButtonDown(unsigned flags, CPoint pt);
    virtual void OnLButtonUp(unsigned flags, CPoint pt);
    virtual void OnLButtonDblClk(unsigned flags, CPoint pt);
    virtual void OnRButtonDown(unsigned flags, CPoint pt);
    virtual void OnRButtonUp(unsigned flags, CPoint pt);
    virtual void OnMouseMove(unsigned flags, CPoint pt);
    virtual void OnMouseHover(unsigned flags, CPoint pt);
    virtual void OnMouseLeave();
    virtual bool OnMouseWheel(unsigned flags, short delta, CPoint pt);
    virtual void OnKeyDown(unsigned vk, unsigned repeat, unsigned flags);
    virtual void OnKeyUp(unsigned vk, unsigned repeat, unsigned flags);
    virtual void OnChar(unsigned ch, unsigned repeat, unsigned flags);
    virtual void OnTimer(char id);
    virtual void OnSetFocus(SWND oldFocus);
    virtual void OnKillFocus(SWND newFocus);
    // The cursor query of the host (mouse over the control, no capture): answers true when it set a cursor
    // (win::SetCursor). By default the "cursor" attribute's system cursor, when given.
    virtual bool OnSetCursor(const CPoint& pt);
    // Sent with EVT_CREATE's bookkeeping: the host has the control in its tree and may lay it out.
    virtual void OnRelayout(const CRect& rc);

protected:
    HRESULT AfterAttribute(HRESULT hr, bool loading);
    // Creates children of an XML element (elements whose names are registered classes). False (nothing built) when
    // they would nest deeper than kMaxNesting.
    bool CreateChildrenFromXml(const pugi::xml_node& parent);
    virtual void OnStateChanged(unsigned oldState, unsigned newState);
    // A click on the control (button up inside after a press): default fires EVT_CMD for controls with an id.
    virtual void OnClick();
    // Clicks the control as a completed mouse click does (OnClick, then OnDescendantClick of its parents); the
    // keyboard's activation of buttons. Nothing while disabled.
    void PerformClick();

    SwndStyle style_;
    std::wstring text_;
    bool commandOnClick_ = false;  // buttons fire a command on click
    bool focusable_ = false;
    bool wantTab_ = false;

private:
    // The steps of InitFromXml and CreateChildrenFromXml once the nesting has been checked.
    bool InitFromXmlUnchecked(const pugi::xml_node& node);
    bool CreateChildrenUnchecked(const pugi::xml_node& parent);
    // An <include src="layout:..."/> element: the children of that layout's root are created here.
    void IncludeLayout(const std::string& resId);
    // Whether elements below `node` (its children at `childLevel`) stay within kMaxNesting; logs when not.
    static bool NestingWithinLimit(const pugi::xml_node& node, int childLevel);
    // How many parents this control has.
    int TreeLevel() const;

    friend class SHostWnd;
    void DoDestroy();
    void CollectByName(const std::string& name, int depth, SWindow** out);

    SWND swnd_;
    int id_ = 0;
    std::string name_;
    std::wstring tip_;
    SWindow* parent_ = nullptr;
    std::vector<std::unique_ptr<SWindow>> children_;
    ISwndContainer* container_ = nullptr;
    CRect rect_;
    LayoutParam layout_;
    bool float_ = false;
    bool visible_ = true;
    unsigned state_ = WndState_Normal;
    std::shared_ptr<ISkinObj> bgSkin_;
    uintptr_t userData_ = 0;
    SEventSet events_;
    std::vector<std::pair<std::string, std::string>> xmlAttrs_;
    bool destroyed_ = false;

protected:
    void SetContainerOnly(ISwndContainer* c) { container_ = c; }
};

}  // namespace toolkit
