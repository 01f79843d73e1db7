// Event records of the toolkit: what controls raise through their event sets and what host windows receive.
// UI thread only.
#pragma once

#include <string>

#include "toolkit/Types.h"

namespace toolkit {

class SWindow;

// Event ids of the layer. Controls of the program add their own above 10000000.
enum EventId : int {
    EVT_INIT = 8100,
    EVT_EXIT = 8101,
    EVT_CREATE = 8102,          // EventSwndCreate: a control was created (after its children and attributes)
    EVT_DESTROY = 8103,         // EventSwndDestroy: a control is being destroyed
    EVT_STATECHANGED = 8104,    // EventSwndStateChanged
    EVT_VISIBLECHANGED = 8105,  // EventSwndVisibleChanged
    EVT_SETFOCUS = 8107,
    EVT_KILLFOCUS = 8108,
    EVT_MOUSE_HOVER = 8111,
    EVT_MOUSE_LEAVE = 8112,
    EVT_CMD = 10000,                // EventCmd: a button or other commanding control was clicked
    EVT_OFPANEL = 10006,            // EventOfPanel: an event raised by a control inside a list row
    EVT_ITEMPANEL_DBCLICK = 10008,  // EventArgs: a list row was double-clicked
    EVT_TAB_SELCHANGED = 11000,     // EventTabSelChanged
    EVT_TAB_SELCHANGING = 11001,    // EventTabSelChanging: a page is about to be selected; a subscriber may cancel
    EVT_ITEMPANEL_CLICK = 15000,
    EVT_LV_SELCHANGED = 15100,  // EventLVSelChanged
    EVT_LV_ITEMCLICK = 15101,   // EventLVItemClick
    EVT_CB_SELCHANGE = 15200,   // EventCBSelChange: a drop-down list view's chosen row changed
    EVT_RE_NOTIFY = 16000,      // EventRENotify: a notification of an edit box (EN_UPDATE...)
    EVT_SLIDER_POS = 17000,     // EventSliderPos
    EVT_GIF_FRAME = 18000,      // EventGifFrame: a gif player stepped to a frame
};

// EN_ codes carried by EventRENotify.
constexpr int EN_SETFOCUS = 0x0100;
constexpr int EN_KILLFOCUS = 0x0200;
constexpr int EN_CHANGE = 0x0300;
constexpr int EN_UPDATE = 0x0400;
// Typing would pass the edit's text limit: the input that did not fit was dropped.
constexpr int EN_MAXTEXT = 0x0501;

struct EventArgs {
    EventArgs(SWindow* s, int eventId);
    virtual ~EventArgs() = default;
    int GetID() const { return id; }

    int id;
    SWindow* sender;       // the control that raised the event
    int idFrom = 0;        // the sender's id
    std::string nameFrom;  // the sender's name
    int handled = 0;       // number of subscribers that marked the event handled
    bool bubbleUp = true;  // unhandled events go on to the host window
};

struct EventSwndCreate : EventArgs {
    explicit EventSwndCreate(SWindow* s) : EventArgs(s, EVT_CREATE), pNewSwnd(s) {}
    SWindow* pNewSwnd;
};

struct EventSwndDestroy : EventArgs {
    explicit EventSwndDestroy(SWindow* s) : EventArgs(s, EVT_DESTROY) {}
};

struct EventSwndStateChanged : EventArgs {
    EventSwndStateChanged(SWindow* s, unsigned oldState, unsigned newState)
        : EventArgs(s, EVT_STATECHANGED), dwOldState(oldState), dwNewState(newState) {}
    unsigned dwOldState;
    unsigned dwNewState;
};

struct EventSwndVisibleChanged : EventArgs {
    EventSwndVisibleChanged(SWindow* s, bool visible) : EventArgs(s, EVT_VISIBLECHANGED), bVisible(visible) {}
    bool bVisible;
};

struct EventCmd : EventArgs {
    explicit EventCmd(SWindow* s) : EventArgs(s, EVT_CMD) {}
};

// Wraps an event of a control inside a list row; pPanel is the row's panel window.
struct EventOfPanel : EventArgs {
    EventOfPanel(SWindow* panel, EventArgs* org) : EventArgs(panel, EVT_OFPANEL), pPanel(panel), pOrgEvt(org) {}
    SWindow* pPanel;
    EventArgs* pOrgEvt;
};

struct EventTabSelChanged : EventArgs {
    EventTabSelChanged(SWindow* s, int oldSel, int newSel)
        : EventArgs(s, EVT_TAB_SELCHANGED), uOldSel(oldSel), uNewSel(newSel) {}
    int uOldSel;
    int uNewSel;
};

// Raised before the tab control changes its page; setting bCancel keeps the current page.
struct EventTabSelChanging : EventArgs {
    EventTabSelChanging(SWindow* s, int oldSel, int newSel)
        : EventArgs(s, EVT_TAB_SELCHANGING), uOldSel(oldSel), uNewSel(newSel) {}
    int uOldSel;
    int uNewSel;
    bool bCancel = false;
};

struct EventLVSelChanged : EventArgs {
    EventLVSelChanged(SWindow* s, int oldSel, int newSel)
        : EventArgs(s, EVT_LV_SELCHANGED), iOldSel(oldSel), iNewSel(newSel) {}
    int iOldSel;
    int iNewSel;
};

struct EventLVItemClick : EventArgs {
    EventLVItemClick(SWindow* s, int item) : EventArgs(s, EVT_LV_ITEMCLICK), iItem(item) {}
    int iItem;
};

struct EventCBSelChange : EventArgs {
    EventCBSelChange(SWindow* s, int oldSel, int newSel)
        : EventArgs(s, EVT_CB_SELCHANGE), iOldSel(oldSel), iNewSel(newSel) {}
    int iOldSel;
    int iNewSel;
};

struct EventRENotify : EventArgs {
    EventRENotify(SWindow* s, int notify) : EventArgs(s, EVT_RE_NOTIFY), iNotify(notify) {}
    int iNotify;
    void* pv = nullptr;
    HRESULT hr = S_OK;
};

struct EventSliderPos : EventArgs {
    EventSliderPos(SWindow* s, int pos) : EventArgs(s, EVT_SLIDER_POS), nPos(pos) {}
    int nPos;
};

struct EventGifFrame : EventArgs {
    EventGifFrame(SWindow* s, int frame) : EventArgs(s, EVT_GIF_FRAME), iFrame(frame) {}
    int iFrame;
};

}  // namespace toolkit
