// Control base: attributes, tree, layout, states, painting, events, input, timers and message handling.
#include "toolkit/SWindow.h"

#include <map>
#include <mutex>
#include <pugixml.hpp>

#include "toolkit/ISkinObj.h"
#include "toolkit/SApplication.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/StrUtil.h"
#include "toolkit/ToolkitLog.h"
#include "win/WindowState.h"

namespace toolkit {

namespace {

const char kRefusedAttribute[] = "attribute refused: ";
const char kUnknownClass[] = "unknown control class: ";
const char kBadFragment[] = "bad XML fragment: ";
const char kIncludeMissing[] = "included layout missing: ";
const char kTooDeep[] = "layout nested deeper than 256 controls: ";

// Guards the map and the counter below. It is not recursive, so no code holding it may create,
// destroy or look up a control.
std::mutex g_swndMutex;
std::map<SWND, SWindow*> g_swnds;
// Handles start at 1 because 0 stands for "no control", as in OnSetSwndFocus(0).
SWND g_nextSwnd = 1;

bool ReadBool(const std::string& v, bool* out) { return ParseBool(v, out); }

// Text attributes: "\n" written as backslash-n becomes a line break; "@string/x" reads the string table.
std::wstring TextValue(const std::string& v) {
    SApplication* app = SApplication::getSingletonPtr();
    // The prefix is 8 characters long, so "@string/ok" looks up "ok". Such a value skips the
    // line-break handling and the translation below.
    if (v.rfind("@string/", 0) == 0 && app) return app->GetString(v.substr(8), ToWide(v));
    std::string out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        // Scanning bytes is enough: in UTF-8 neither a backslash nor an "n" can be part of a
        // longer character. A backslash before anything else, or at the very end, is kept.
        if (v[i] == '\\' && i + 1 < v.size() && v[i + 1] == 'n') {
            out.push_back('\n');
            ++i;
        } else {
            out.push_back(v[i]);
        }
    }
    std::wstring w = ToWide(out);
    return app ? app->tr(w) : w;
}

bool ReadColor(const std::string& v, COLORREF* out) {
    SApplication* app = SApplication::getSingletonPtr();
    if (app) return app->GetColor(v, out);
    return ParseColor(v, out);
}

}  // namespace

SWindow::SWindow() {
    {
        std::lock_guard<std::mutex> lock(g_swndMutex);
        swnd_ = g_nextSwnd++;
        g_swnds[swnd_] = this;
    }
    for (int id : {EVT_CREATE, EVT_DESTROY, EVT_STATECHANGED, EVT_VISIBLECHANGED, EVT_SETFOCUS, EVT_KILLFOCUS,
                   EVT_MOUSE_HOVER, EVT_MOUSE_LEAVE, EVT_CMD}) {
        events_.addEvent(id);
    }
    if (SApplication* app = SApplication::getSingletonPtr()) style_.font = app->GetDefaultFont();
}

SWindow::~SWindow() {
    // The children go before the lock is taken: their destructors lock the same mutex, and
    // clearing them under it would deadlock.
    children_.clear();
    std::lock_guard<std::mutex> lock(g_swndMutex);
    g_swnds.erase(swnd_);
}

SWindow* SWindow::FromSwnd(SWND swnd) {
    std::lock_guard<std::mutex> lock(g_swndMutex);
    auto it = g_swnds.find(swnd);
    // A destroyed control stays in the map until its object is deleted, which may be later.
    // Treating it as missing here lets callers use a handle to ask whether a control still lives.
    if (it == g_swnds.end() || it->second->destroyed_) return nullptr;
    return it->second;
}

// ---- Attributes ----

HRESULT SWindow::SetAttributeUtf8(const std::string& name, const std::string& value, bool loading) {
    return SetAttribute(ToWide(name), ToWide(value), loading);
}

HRESULT SWindow::AfterAttribute(HRESULT hr, bool loading) {
    // S_OK means the look may have changed and needs a redraw; S_FALSE means the value was taken
    // but there is nothing to redraw.
    if (hr == S_OK && !loading) Invalidate();
    return hr;
}

HRESULT SWindow::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool loading) {
    // Names match in any case; the value keeps its own, since names, texts and resource ids need
    // it.
    const std::string name = ToLower(ToUtf8(wname));
    const std::string value = ToUtf8(wvalue);
    // Starts as refused. A branch changes this once its value has been parsed, so a malformed
    // value, like an unknown name, ends in the warning below and leaves the old setting.
    HRESULT hr = E_FAIL;
    bool relayout = false;
    if (name == "name") {
        name_ = value;
        hr = S_FALSE;
    } else if (name == "id") {
        int id = 0;
        if (ParseInt(value, &id)) {
            id_ = id;
            hr = S_FALSE;
        }
    } else if (name == "pos") {
        // Parsed into a copy so that a malformed value cannot leave a half-changed layout.
        LayoutParam p = layout_;
        if (p.ParsePos(value)) {
            layout_.pos = p.pos;
            // Puts a control that Move had set floating back under its parent's layout.
            float_ = false;
            relayout = true;
            hr = S_OK;
        }
    } else if (name == "size") {
        LayoutParam p = layout_;
        if (p.ParseSize(value)) {
            layout_.width = p.width;
            layout_.height = p.height;
            relayout = true;
            hr = S_OK;
        }
    } else if (name == "width" || name == "height") {
        LayoutParam p = layout_;
        if (name == "width" ? p.ParseWidth(value) : p.ParseHeight(value)) {
            layout_ = p;
            relayout = true;
            hr = S_OK;
        }
    } else if (name == "visible" || name == "show") {
        bool b = false;
        if (ReadBool(value, &b)) {
            // While loading, the flag and its state bit are set directly, so neither OnShowWindow
            // nor the visibility event runs on a half-built control. Afterwards SetVisible does
            // the full change.
            if (loading) {
                visible_ = b;
                if (b) {
                    state_ &= ~WndState_Invisible;
                } else {
                    state_ |= WndState_Invisible;
                }
            } else {
                SetVisible(b, false);
            }
            hr = S_OK;
        }
    } else if (name == "enable" || name == "disable") {
        bool b = false;
        if (ReadBool(value, &b)) {
            // "disable" is the same switch turned round: disable="1" equals enable="0". The bit is
            // written directly here, without the OnStateChanged call that EnableWindow leads to.
            bool enable = name == "enable" ? b : !b;
            if (enable) {
                state_ &= ~WndState_Disable;
            } else {
                state_ |= WndState_Disable;
            }
            hr = S_OK;
        }
    } else if (name == "checked") {
        bool b = false;
        if (ReadBool(value, &b)) {
            if (b) {
                state_ |= WndState_Check;
            } else {
                state_ &= ~WndState_Check;
            }
            hr = S_OK;
        }
    } else if (name == "text") {
        text_ = TextValue(value);
        // New text can change the size of a control that takes its size from its content: one that
        // wraps in either direction, or whose "pos" has two items. Others need just a redraw.
        relayout = layout_.width == SIZE_WRAP || layout_.height == SIZE_WRAP || layout_.pos.size() == 2;
        hr = S_OK;
    } else if (name == "tip") {
        tip_ = TextValue(value);
        hr = S_FALSE;
    } else if (name == "font") {
        FontDesc f = style_.font;
        if (f.Parse(value)) {
            style_.font = f;
            style_.fontSet = true;
            relayout = true;
            hr = S_OK;
        }
    } else if (name == "colortext" || name == "colortexthover" || name == "colortextpush" ||
               name == "colortextpushdown" || name == "colortextdisable" || name == "colorbkgnd") {
        COLORREF c = 0;
        if (ReadColor(value, &c)) {
            if (name == "colortext") style_.crText[0] = c;
            if (name == "colortexthover") style_.crText[1] = c;
            if (name == "colortextpush" || name == "colortextpushdown") style_.crText[2] = c;
            if (name == "colortextdisable") style_.crText[3] = c;
            if (name == "colorbkgnd") style_.crBg = c;
            hr = S_OK;
        }
    } else if (name == "align") {
        std::string v = ToLower(value);
        if (v == "left" || v == "center" || v == "right") {
            style_.align = v == "left" ? DT_LEFT : v == "center" ? DT_CENTER : DT_RIGHT;
            hr = S_OK;
        }
    } else if (name == "valign") {
        std::string v = ToLower(value);
        if (v == "top" || v == "middle" || v == "center" || v == "bottom") {
            style_.valign = v == "top" ? DT_TOP : v == "bottom" ? DT_BOTTOM : DT_VCENTER;
            hr = S_OK;
        }
    } else if (name == "multilines" || name == "multiline") {
        bool b = false;
        if (ReadBool(value, &b)) {
            style_.multiLines = b;
            hr = S_OK;
        }
    } else if (name == "dotted") {
        bool b = false;
        if (ReadBool(value, &b)) {
            style_.dotted = b;
            hr = S_OK;
        }
    } else if (name == "inset" || name == "padding") {
        CRect r;
        if (ParseRectMargins(value, &r)) {
            style_.inset = r;
            relayout = true;
            hr = S_OK;
        }
    } else if (name == "margin" || name == "ncmargin") {
        CRect r;
        if (ParseRectMargins(value, &r)) {
            style_.margin = r;
            relayout = true;
            hr = S_OK;
        }
    } else if (name == "skin") {
        SApplication* app = SApplication::getSingletonPtr();
        std::shared_ptr<ISkinObj> skin = app ? app->GetSkin(value) : nullptr;
        // An unknown skin name is refused and the old skin stays; an empty value is accepted
        // without a skin and so clears it.
        if (skin || value.empty()) {
            bgSkin_ = skin;
            hr = S_OK;
        }
    } else if (name == "cursor") {
        style_.cursor = value;
        hr = S_FALSE;
    } else if (name == "data") {
        int v = 0;
        if (ParseInt(value, &v)) {
            userData_ = static_cast<uintptr_t>(v);
            hr = S_FALSE;
        }
    } else if (name == "focusable") {
        bool b = false;
        if (ReadBool(value, &b)) {
            focusable_ = b;
            hr = S_FALSE;
        }
    } else if (name == "wanttab") {
        bool b = false;
        if (ReadBool(value, &b)) {
            wantTab_ = b;
            hr = S_FALSE;
        }
    } else if (name == "float") {
        bool b = false;
        if (ReadBool(value, &b)) {
            float_ = b;
            hr = S_FALSE;
        }
    } else if (name == "acl" || name == "class") {
        // Read from the XML element by the access rules; styles are applied before the other attributes.
        hr = S_FALSE;
    }
    if (hr == E_FAIL) {
        // Logs the name as it was written, not the lowercase form, so that it can be found in the
        // layout.
        Log(LogLevel::Warning,
            kRefusedAttribute + std::string(GetObjectClass()) + " " + ToUtf8(wname) + "=\"" + value + "\"");
        return hr;
    }
    // During loading no layout runs per attribute; the code that builds the tree lays it out
    // afterwards, as CreateChildren does.
    if (relayout && !loading) RequestRelayout();
    return AfterAttribute(hr, loading);
}

std::string SWindow::GetXmlAttribute(const std::string& name) const {
    for (const auto& [k, v] : xmlAttrs_) {
        if (EqualsNoCase(k, name)) return v;
    }
    return {};
}

bool SWindow::HasXmlAttribute(const std::string& name) const {
    for (const auto& a : xmlAttrs_) {
        if (EqualsNoCase(a.first, name)) return true;
    }
    return false;
}

// A control without a parent is level 0, its children are level 1. The answer depends on parent_,
// so a new control must be inserted before its level is asked.
int SWindow::TreeLevel() const {
    int level = 0;
    for (const SWindow* p = parent_; p; p = p->parent_) ++level;
    return level;
}

// Depth-first walk over the elements below `node`, whose direct children sit at childLevel.
// `level` follows `cur`: with childLevel 1 it starts at 0, is 1 on a child and 2 on a grandchild,
// and the walk fails once it passes kMaxNesting. Every element counts, even one that will not
// become a control.
bool SWindow::NestingWithinLimit(const pugi::xml_node& node, int childLevel) {
    // Walked without recursion: the document may be nested far deeper than a stack would take.
    int level = childLevel - 1;
    pugi::xml_node cur = node;
    for (;;) {
        pugi::xml_node next = cur.first_child();
        while (next && next.type() != pugi::node_element) next = next.next_sibling();
        if (next) {
            cur = next;
            if (++level > kMaxNesting) {
                Log(LogLevel::Error, kTooDeep + std::string(node.name()));
                return false;
            }
            continue;
        }
        // No child to enter: take the next sibling, or climb until a level has one. The test for
        // `node` comes first, so the walk ends there and does not stray into the siblings of
        // `node`.
        for (;;) {
            if (cur == node) return true;
            next = cur.next_sibling();
            while (next && next.type() != pugi::node_element) next = next.next_sibling();
            if (next) {
                cur = next;
                break;
            }
            cur = cur.parent();
            --level;
        }
    }
}

// Checks the depth of the whole subtree once and then builds it with the unchecked variant;
// checking at every level would walk the deeper parts again and again.
bool SWindow::InitFromXml(const pugi::xml_node& node) {
    const int level = TreeLevel();
    if (level > kMaxNesting) {
        Log(LogLevel::Error, kTooDeep + std::string(node.name()));
        return false;
    }
    if (!NestingWithinLimit(node, level + 1)) return false;
    return InitFromXmlUnchecked(node);
}

// The order matters: style, own attributes, inner text, OnCreate, children, OnInitFinished, then
// the create event. OnInitFinished can thus rely on finished children, and a child's create event
// comes before its parent's. On false the caller has to remove the control.
bool SWindow::InitFromXmlUnchecked(const pugi::xml_node& node) {
    xmlAttrs_.clear();
    // Kept as written, because GetXmlAttribute and HasXmlAttribute answer from this list; it must
    // be filled before "class" is read.
    for (pugi::xml_attribute a : node.attributes()) xmlAttrs_.emplace_back(a.name(), a.value());
    // A named style ("class") gives defaults that the element's own attributes override.
    std::string cls = GetXmlAttribute("class");
    SApplication* app = SApplication::getSingletonPtr();
    if (!cls.empty() && app) {
        if (const auto* style = app->GetStyle(cls)) {
            for (const auto& [k, v] : *style) SetAttribute(ToWide(k), ToWide(v), true);
        }
    }
    // The results are ignored: a refused attribute is logged and the control is still built.
    for (const auto& [k, v] : xmlAttrs_) SetAttribute(ToWide(k), ToWide(v), true);
    // The element's own text ("<text>...</text>") is the control's text when no "text" attribute gives one.
    if (!HasXmlAttribute("text")) {
        // Trimming drops the line breaks and indentation around child elements, which would
        // otherwise become the text. The test above asks whether the attribute exists, so an
        // explicit empty "text" also keeps the inner text out.
        std::string inner = Trim(node.child_value());
        if (!inner.empty()) SetAttribute(L"text", ToWide(inner), true);
    }
    if (OnCreate(nullptr) != 0) return false;
    if (!CreateChildrenUnchecked(node)) return false;
    OnInitFinished(node);
    EventSwndCreate evt(this);
    FireEvent(evt);
    return true;
}

void SWindow::OnInitFinished(const pugi::xml_node& /*node*/) {}

bool SWindow::CreateChildrenFromXml(const pugi::xml_node& parent) {
    if (!NestingWithinLimit(parent, TreeLevel() + 1)) return false;
    return CreateChildrenUnchecked(parent);
}

bool SWindow::CreateChildrenUnchecked(const pugi::xml_node& parent) {
    SApplication* app = SApplication::getSingletonPtr();
    for (pugi::xml_node child : parent.children()) {
        if (child.type() != pugi::node_element) continue;
        if (std::string(child.name()) == "include") {
            IncludeLayout(child.attribute("src").value());
            continue;
        }
        std::unique_ptr<SWindow> wnd = app ? app->CreateWindowByName(child.name()) : nullptr;
        if (!wnd) {
            // Elements that are not controls (a control's own configuration, such as a list's template) stay
            // for the control to read in OnInitFinished.
            continue;
        }
        // Inserted before it is initialised, so the child already has its parent and container
        // while its attributes, OnCreate and create event run.
        SWindow* raw = InsertChild(std::move(wnd));
        if (!raw->InitFromXmlUnchecked(child)) {
            // A child that fails is taken out again and its siblings are still built, so the
            // result of this method stays true.
            DestroyChild(raw);
        }
    }
    return true;
}

void SWindow::IncludeLayout(const std::string& resId) {
    // Inclusions nest at most a few levels: a layout that includes itself stops there.
    static thread_local int depth = 0;
    constexpr int kMaxIncludeDepth = 8;
    SApplication* app = SApplication::getSingletonPtr();
    pugi::xml_document doc;
    if (depth >= kMaxIncludeDepth || !app || !app->LoadXmlDocment(&doc, resId)) {
        Log(LogLevel::Error, kIncludeMissing + resId);
        return;
    }
    ++depth;
    // The root element of the included document makes no control itself; its child elements become
    // children of this control, at the place of the "include".
    CreateChildrenUnchecked(doc.document_element());
    --depth;
}

bool SWindow::CreateChildren(const std::string& xml) {
    pugi::xml_document doc;
    // The wrapper gives the text a single root, so a fragment may hold several controls side by
    // side.
    std::string wrapped = "<fragment>" + xml + "</fragment>";
    if (!doc.load_string(wrapped.c_str())) {
        Log(LogLevel::Error, kBadFragment + xml);
        return false;
    }
    SApplication* app = SApplication::getSingletonPtr();
    pugi::xml_node root = doc.first_child();
    // All names are checked before the first control is made, so an unknown class leaves the
    // children as they were.
    for (pugi::xml_node child : root.children()) {
        if (child.type() != pugi::node_element) continue;
        if (!app || !app->IsWindowClassRegistered(child.name())) {
            Log(LogLevel::Error, kUnknownClass + std::string(child.name()));
            return false;
        }
    }
    for (pugi::xml_node child : root.children()) {
        if (child.type() != pugi::node_element) continue;
        // app is set here: without it the first pass would have returned at the first element.
        SWindow* raw = InsertChild(app->CreateWindowByName(child.name()));
        if (!raw->InitFromXml(child)) DestroyChild(raw);
    }
    // Layout and redraw run once for the whole fragment, after the last child is in.
    UpdateChildrenPosition();
    Invalidate();
    return true;
}

// ---- Tree ----

void SWindow::SetContainer(ISwndContainer* container) {
    // Passed down the whole subtree; the children take what GetChildContainer answers, which need
    // not be this container.
    container_ = container;
    for (auto& c : children_) c->SetContainer(GetChildContainer());
}

// Takes ownership and answers the bare pointer, valid as long as the child lives. A negative
// index, or one at or past the end, appends. The position also decides the stacking: later
// children are painted over earlier ones and are hit first. No layout or redraw happens here.
SWindow* SWindow::InsertChild(std::unique_ptr<SWindow> child, int index) {
    if (!child) return nullptr;
    SWindow* raw = child.get();
    raw->parent_ = this;
    raw->SetContainer(GetChildContainer());
    if (index < 0 || static_cast<size_t>(index) >= children_.size()) {
        children_.push_back(std::move(child));
    } else {
        children_.insert(children_.begin() + index, std::move(child));
    }
    return raw;
}

void SWindow::DoDestroy() {
    // Makes a second call harmless once the first has finished.
    if (destroyed_) return;
    EventSwndDestroy evt(this);
    FireEvent(evt);
    OnDestroy();
    for (auto& c : children_) c->DoDestroy();
    if (container_) {
        // Focus, capture and timers are given up here, so the container and the host keep no
        // reference to this handle.
        if (container_->GetFocus() == swnd_) container_->OnSetSwndFocus(0);
        if (container_->GetCapture() == swnd_) container_->OnReleaseSwndCapture();
        if (SHostWnd* host = container_->GetHostWnd()) host->KillSwndTimers(swnd_);
    }
    // Set last: during the destroy event, OnDestroy and the children's teardown FromSwnd still
    // finds this control.
    destroyed_ = true;
}

bool SWindow::DestroyChild(SWindow* child) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->get() != child) continue;
        child->DoDestroy();
        std::unique_ptr<SWindow> owned = std::move(*it);
        children_.erase(it);
        owned->parent_ = nullptr;
        if (container_) {
            // The object is handed over instead of deleted, because the call may come from the
            // child's own code, such as a click handler that closes it. Without a container it is
            // deleted when `owned` leaves scope.
            container_->DeleteLater(std::move(owned));
        }
        Invalidate();
        return true;
    }
    return false;
}

// Works from the back, so removing a child does not shift the others.
void SWindow::DestroyAllChildren() {
    while (!children_.empty()) DestroyChild(children_.back().get());
}

bool SWindow::DestroyWindow() {
    // A control without a parent has no owner here to release it, so it is refused.
    if (!parent_) return false;
    return parent_->DestroyChild(this);
}

// Looks at all direct children before going into any of them, so a direct child wins over a deeper
// one of the same name. Depth 1 means the children alone, 2 adds the grandchildren, and a negative
// depth has no limit.
void SWindow::CollectByName(const std::string& name, int depth, SWindow** out) {
    for (auto& c : children_) {
        if (c->name_ == name) {
            *out = c.get();
            return;
        }
    }
    if (depth == 1) return;
    for (auto& c : children_) {
        c->CollectByName(name, depth < 0 ? -1 : depth - 1, out);
        if (*out) return;
    }
}

SWindow* SWindow::FindChildByName(const std::string& name, int depth) {
    if (name.empty() || depth == 0) return nullptr;
    SWindow* found = nullptr;
    CollectByName(name, depth, &found);
    return found;
}

SWindow* SWindow::FindChildByName(const std::wstring& name, int depth) { return FindChildByName(ToUtf8(name), depth); }

// The same search order and depth rule as by name; depth 0 finds nothing.
SWindow* SWindow::FindChildByID(int id, int depth) {
    if (depth == 0) return nullptr;
    for (auto& c : children_) {
        if (c->id_ == id) return c.get();
    }
    if (depth == 1) return nullptr;
    for (auto& c : children_) {
        if (SWindow* f = c->FindChildByID(id, depth < 0 ? -1 : depth - 1)) return f;
    }
    return nullptr;
}

SHostWnd* SWindow::GetHostWnd() const { return container_ ? container_->GetHostWnd() : nullptr; }

win::HWND SWindow::GetHostHwnd() const {
    SHostWnd* host = GetHostWnd();
    return host ? host->GetHwnd() : nullptr;
}

// ---- Text ----

void SWindow::SetWindowText(const std::wstring& text) {
    text_ = text;
    if (layout_.width == SIZE_WRAP || layout_.height == SIZE_WRAP || layout_.pos.size() == 2) RequestRelayout();
    Invalidate();
}

void SWindow::SetWindowText(const std::string& utf8) { SetWindowText(ToWide(utf8)); }

// ---- Geometry ----

CRect SWindow::GetClientRect() const {
    CRect rc = rect_;
    rc.DeflateRect(style_.margin);
    return rc;
}

// The area for text and children: the rectangle less margin and inset. With a rectangle of
// 0,0,100,40, margin 1 and inset 4 on all sides, the client area is 1,1,99,39 and this is
// 5,5,95,35.
CRect SWindow::GetChildrenLayoutRect() const {
    CRect rc = GetClientRect();
    rc.DeflateRect(style_.inset);
    return rc;
}

void SWindow::Move(const CRect& rc) {
    // From now on the parent's layout leaves the rectangle alone, until a "pos" or "float"
    // attribute clears the flag.
    float_ = true;
    OnRelayout(rc);
    Invalidate();
}

void SWindow::Move(int x, int y, int cx, int cy) {
    CRect rc = rect_;
    // A negative width or height keeps the present one, so a plain move can pass -1 for both.
    if (cx < 0) cx = rc.Width();
    if (cy < 0) cy = rc.Height();
    Move(CRect(x, y, x + cx, y + cy));
}

CSize SWindow::GetDesiredSize(int widthHint, int /*heightHint*/) {
    CSize sz;
    if (!text_.empty()) {
        SApplication* app = SApplication::getSingletonPtr();
        // A width limit applies to multi-line text with a known width; -1 measures without one.
        int maxW = style_.multiLines && widthHint > 0 ? widthHint : -1;
        if (app) sz = app->MeasureText(style_.font, text_, maxW);
    } else if (bgSkin_) {
        sz = bgSkin_->GetSkinSize();
    }
    // Adds back what GetChildrenLayoutRect takes off, so the content fits: text of 50x16 with
    // inset 4 and margin 1 on all sides asks for 60x26.
    sz.cx += style_.inset.left + style_.inset.right + style_.margin.left + style_.margin.right;
    sz.cy += style_.inset.top + style_.inset.bottom + style_.margin.top + style_.margin.bottom;
    return sz;
}

void SWindow::RequestRelayout() {
    // A control's rectangle is set by its parent, so the parent lays out all its children again; a
    // root can just lay out its own.
    if (parent_) {
        parent_->UpdateChildrenPosition();
    } else {
        UpdateChildrenPosition();
    }
    Invalidate();
}

void SWindow::OnRelayout(const CRect& rc) {
    CRect old = rect_;
    rect_ = rc;
    // An unchanged rectangle stops here. Rectangles are not relative to the parent, so a mere move
    // must place the children again too, though OnSize runs for a new size alone.
    if (old.Size() != rc.Size() || old.TopLeft() != rc.TopLeft()) {
        if (old.Size() != rc.Size()) OnSize(0, rc.Size());
        UpdateChildrenPosition();
    }
}

void SWindow::UpdateChildrenPosition() {
    CRect area = GetChildrenLayoutRect();
    for (auto& c : children_) {
        if (c->float_) {
            // A floating child keeps its own rectangle, but the controls inside it are still laid
            // out.
            c->UpdateChildrenPosition();
            continue;
        }
        CSize want = c->GetDesiredSize(area.Width(), area.Height());
        CRect rc = c->layout_.Place(area, want);
        CRect old = c->rect_;
        c->OnRelayout(rc);
        // OnRelayout does nothing for an unchanged rectangle, yet something deeper may want
        // another size, so the walk goes on here. When the rectangle did change, OnRelayout has
        // already done it.
        if (old == rc) c->UpdateChildrenPosition();
    }
}

bool SWindow::GetLayoutPos(size_t index, PosItem* item) const {
    if (index >= layout_.pos.size()) return false;
    *item = layout_.pos[index];
    return true;
}

bool SWindow::SetLayoutPos(size_t index, const PosItem& item) {
    if (index >= layout_.pos.size()) return false;
    // Stores the item without laying anything out; the caller has to ask for the layout once its
    // changes are complete.
    layout_.pos[index] = item;
    return true;
}

// ---- States ----

unsigned SWindow::ModifyState(unsigned add, unsigned remove, bool update) {
    unsigned old = state_;
    // Bits are removed first and added after, so a bit named in both ends up set. The old state is
    // returned, and an unchanged one raises no event.
    state_ = (state_ & ~remove) | add;
    if (old != state_) {
        OnStateChanged(old, state_);
        if (update) Invalidate();
    }
    return old;
}

void SWindow::OnStateChanged(unsigned oldState, unsigned newState) {
    EventSwndStateChanged evt(this, oldState, newState);
    FireEvent(evt);
}

bool SWindow::IsVisible(bool checkParent) const {
    if (!visible_) return false;
    if (!checkParent || !parent_) return true;
    return parent_->IsVisible(true);
}

void SWindow::SetVisible(bool visible, bool update) {
    // Compares the control's own flag; a hidden parent makes no difference here.
    if (visible_ == visible) return;
    if (update) Invalidate();  // the area it covered
    visible_ = visible;
    if (visible) {
        state_ &= ~WndState_Invisible;
    } else {
        state_ |= WndState_Invisible;
        // A hidden control must not go on receiving keys.
        if (container_ && container_->GetFocus() == swnd_) container_->OnSetSwndFocus(0);
    }
    OnShowWindow(visible, 0);
    EventSwndVisibleChanged evt(this, visible);
    FireEvent(evt);
    if (update) Invalidate();
}

bool SWindow::IsDisabled(bool checkParent) const {
    if (state_ & WndState_Disable) return true;
    if (!checkParent || !parent_) return false;
    return parent_->IsDisabled(true);
}

void SWindow::EnableWindow(bool enable, bool update) {
    if (enable) {
        ModifyState(0, WndState_Disable, update);
    } else {
        // Dropping the pushed bit also cancels a press in progress: the button-up that follows
        // finds it cleared and makes no click.
        ModifyState(WndState_Disable, WndState_Hover | WndState_PushDown, update);
    }
}

void SWindow::SetCheck(bool checked) {
    if (checked) {
        ModifyState(WndState_Check, 0, true);
    } else {
        ModifyState(0, WndState_Check, true);
    }
}

// ---- Painting ----

void SWindow::Invalidate() { InvalidateRect(rect_); }

void SWindow::InvalidateRect(const CRect& rc) {
    // A hidden control (or one in a hidden parent) shows nothing to redraw: SetVisible invalidates the area while it
    // still shows and again once it shows.
    if (container_ && !destroyed_ && IsVisible(true)) container_->OnRedraw(rc);
}

// Paints from back to front: background, own content, children in order, then the focus frame over
// them. The clip pushed here is still in force for the children, so they do not draw outside their
// parent.
void SWindow::PaintTree(IRenderTarget* rt) {
    if (!visible_ || rect_.IsRectEmpty()) return;
    // Controls wholly outside what may be drawn now (rows scrolled out of a list) are not painted.
    CRect clip;
    rt->GetClipBox(&clip);
    if (clip.Intersect(rect_).IsRectEmpty()) return;
    rt->PushClipRect(rect_);
    OnEraseBkgnd(rt);
    OnPaint(rt);
    for (auto& c : children_) c->PaintTree(rt);
    DrawFocus(rt);
    rt->PopClip();
}

void SWindow::OnEraseBkgnd(IRenderTarget* rt) {
    if (style_.crBg != CR_INVALID) rt->FillSolidRect(rect_, style_.crBg);
    if (bgSkin_) {
        int st = StateIndex(state_);
        // A skin with fewer frames than the state asks for shows frame 0, so a single-frame skin
        // looks the same in every state.
        bgSkin_->Draw(rt, rect_, st < bgSkin_->GetStates() ? st : 0);
    }
}

namespace {
// BeforePaint pushes the target's font and text colour, and AfterPaint pops them. Being a stack,
// it lets calls nest, but every BeforePaint needs its AfterPaint in reverse order on the same
// thread.
thread_local std::vector<std::pair<FontDesc, COLORREF>> t_paintStack;
}

void SWindow::BeforePaint(IRenderTarget* rt) {
    t_paintStack.emplace_back(rt->GetCurrentFont(), rt->GetTextColor());
    rt->SelectFont(style_.font);
    rt->SetTextColor(style_.TextColor(state_));
}

void SWindow::AfterPaint(IRenderTarget* rt) {
    if (t_paintStack.empty()) return;
    rt->SelectFont(t_paintStack.back().first);
    rt->SetTextColor(t_paintStack.back().second);
    t_paintStack.pop_back();
}

void SWindow::OnPaint(IRenderTarget* rt) {
    if (text_.empty()) return;
    BeforePaint(rt);
    // Goes through the virtual DrawText, where SStatic strips the doubled ampersands.
    DrawText(rt, text_, GetChildrenLayoutRect(), style_.TextFormat());
    AfterPaint(rt);
}

void SWindow::DrawText(IRenderTarget* rt, const std::wstring& text, CRect rc, unsigned format) {
    rt->DrawText(text, &rc, format);
}

// ---- Events ----

bool SWindow::FireEvent(EventArgs& evt) {
    // Muting stops the event for the container as well, not just for this control's own
    // subscribers.
    if (events_.isMuted()) return false;
    events_.FireEvent(evt);
    // Own subscribers come first. Once one has marked the event as handled, it goes no further,
    // and true tells the caller so.
    if (evt.handled != 0) return true;
    if (!evt.bubbleUp || !container_) return false;
    return container_->OnFireEvent(evt);
}

bool SWindow::FireCommand() {
    EventCmd evt(this);
    return FireEvent(evt);
}

void SWindow::OnClick() {
    // Without an id or a name nobody could tell where the command came from, so anonymous controls
    // such as plain panels stay silent.
    if (id_ != 0 || !name_.empty()) FireCommand();
}

// ---- Input ----

void SWindow::SetCapture() {
    if (container_) container_->OnSetSwndCapture(swnd_);
}

void SWindow::ReleaseCapture() {
    // Leaves a capture held by another control alone.
    if (container_ && container_->GetCapture() == swnd_) container_->OnReleaseSwndCapture();
}

bool SWindow::IsCaptured() const { return container_ && container_->GetCapture() == swnd_; }

void SWindow::SetFocus() {
    if (container_) container_->OnSetSwndFocus(swnd_);
}

void SWindow::KillFocus() {
    if (container_ && container_->GetFocus() == swnd_) container_->OnSetSwndFocus(0);
}

bool SWindow::IsFocused() const { return container_ && container_->GetFocus() == swnd_; }

SWindow* SWindow::SwndFromPoint(CPoint pt, bool includeDisabled) {
    if (!visible_ || !rect_.PtInRect(pt)) return nullptr;
    // Runs opposite to the painting order, so the topmost child wins. A child is reachable only
    // within its parent's rectangle, as that was tested first.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        if (SWindow* hit = (*it)->SwndFromPoint(pt, includeDisabled)) return hit;
    }
    // A disabled control lets the search go on: a point on a disabled button over an enabled panel
    // answers the panel.
    if (!includeDisabled && IsDisabled(true)) return nullptr;
    return this;
}

// ---- Timers ----

bool SWindow::SetTimer(char id, unsigned elapseMs) {
    SHostWnd* host = GetHostWnd();
    return host && host->SetSwndTimer(swnd_, id, elapseMs);
}

void SWindow::KillTimer(char id) {
    if (SHostWnd* host = GetHostWnd()) host->KillSwndTimer(swnd_, id);
}

bool SWindow::RegisterTimelineHandler(ITimelineHandler* handler) {
    return container_ && container_->RegisterTimelineHandler(handler);
}

bool SWindow::UnregisterTimelineHandler(ITimelineHandler* handler) {
    return container_ && container_->UnregisterTimelineHandler(handler);
}

// ---- Messages ----

win::LRESULT SWindow::SSendMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp, bool* handled) {
    bool h = true;
    win::LRESULT r = 0;
    // PreMessage sees every message first; when it answers true, its own result and handled flag
    // stand and no handler below runs.
    if (PreMessage(msg, wp, lp, &r, &h)) {
        if (handled) *handled = h;
        return r;
    }
    // Decoded for every message, but it is a point just for the mouse messages; other cases read
    // lp in their own way.
    CPoint pt(win::GET_X_LPARAM(lp), win::GET_Y_LPARAM(lp));
    unsigned flags = static_cast<unsigned>(wp);
    switch (msg) {
        case win::WM_CREATE:
            r = OnCreate(reinterpret_cast<void*>(lp));
            break;
        case win::WM_DESTROY:
            OnDestroy();
            break;
        case win::WM_SIZE:
            OnSize(flags, CSize(win::GET_X_LPARAM(lp), win::GET_Y_LPARAM(lp)));
            break;
        case win::WM_SHOWWINDOW:
            OnShowWindow(wp != 0, static_cast<unsigned>(lp));
            break;
        case win::WM_LBUTTONDOWN:
            OnLButtonDown(flags, pt);
            break;
        case win::WM_LBUTTONUP:
            OnLButtonUp(flags, pt);
            break;
        case win::WM_LBUTTONDBLCLK:
            OnLButtonDblClk(flags, pt);
            break;
        case win::WM_RBUTTONDOWN:
            OnRButtonDown(flags, pt);
            break;
        case win::WM_RBUTTONUP:
            OnRButtonUp(flags, pt);
            break;
        case win::WM_MOUSEMOVE:
            OnMouseMove(flags, pt);
            break;
        case win::WM_MOUSEHOVER:
            OnMouseHover(flags, pt);
            break;
        case win::WM_MOUSELEAVE:
            OnMouseLeave();
            break;
        case win::WM_MOUSEWHEEL:
            // The low word holds the key flags, the high word the signed wheel distance. The cast
            // to short restores the sign: 0xFF88 becomes -120.
            r = OnMouseWheel(flags & 0xFFFF, static_cast<short>((wp >> 16) & 0xFFFF), pt) ? 1 : 0;
            break;
        case win::WM_KEYDOWN:
            // The low 16 bits of lp are the repeat count, the high 16 the key flags.
            OnKeyDown(flags, static_cast<unsigned>(lp & 0xFFFF), static_cast<unsigned>((lp >> 16) & 0xFFFF));
            break;
        case win::WM_KEYUP:
            OnKeyUp(flags, static_cast<unsigned>(lp & 0xFFFF), static_cast<unsigned>((lp >> 16) & 0xFFFF));
            break;
        case win::WM_CHAR:
            OnChar(flags, static_cast<unsigned>(lp & 0xFFFF), static_cast<unsigned>((lp >> 16) & 0xFFFF));
            break;
        case win::WM_TIMER:
            OnTimer(static_cast<char>(wp));
            break;
        case win::WM_SETFOCUS:
            OnSetFocus(static_cast<SWND>(wp));
            break;
        case win::WM_KILLFOCUS:
            OnKillFocus(static_cast<SWND>(wp));
            break;
        default:
            // Only here does the handler decide whether the message counts as handled; the cases
            // above leave it true.
            h = OnWindowMessage(msg, wp, lp, &r);
            break;
    }
    if (handled) *handled = h;
    return r;
}

bool SWindow::OnWindowMessage(win::UINT, win::WPARAM, win::LPARAM, win::LRESULT*) { return false; }

int SWindow::OnCreate(void*) { return 0; }
void SWindow::OnDestroy() {}
void SWindow::OnSize(unsigned, CSize) {}
void SWindow::OnShowWindow(bool show, unsigned) {
    for (auto& c : children_) {
        // Children hidden by their own flag are skipped, since nothing changes for them.
        if (c->visible_) c->OnShowWindow(show, 1);
    }
}

void SWindow::OnLButtonDown(unsigned, CPoint) {
    // The capture brings the button-up here even when the mouse has left the control, so the
    // pushed state does not stick.
    SetCapture();
    ModifyState(WndState_PushDown, 0, true);
}

void SWindow::OnLButtonUp(unsigned, CPoint pt) {
    // Read before the bit is cleared below. A click needs both a press that began here and a
    // release inside the rectangle; dragging out before letting go cancels it.
    bool pressed = (state_ & WndState_PushDown) != 0;
    ReleaseCapture();
    ModifyState(0, WndState_PushDown, true);
    if (!pressed || !rect_.PtInRect(pt)) return;
    PerformClick();
}

void SWindow::PerformClick() {
    if (IsDisabled(true)) return;
    // The click handler may destroy this control, so the handle is kept in a local and looked up
    // afterwards; if it is gone, no member may be touched any more.
    SWND self = swnd_;
    OnClick();
    if (!FromSwnd(self)) return;
    for (SWindow* p = parent_; p; p = p->parent_) p->OnDescendantClick(this);
}

// The second press of a double click arrives as its own message; treating it as a press lets two
// quick clicks count as two.
void SWindow::OnLButtonDblClk(unsigned flags, CPoint pt) { OnLButtonDown(flags, pt); }
void SWindow::OnRButtonDown(unsigned, CPoint) {}
void SWindow::OnRButtonUp(unsigned, CPoint) {}
void SWindow::OnMouseMove(unsigned, CPoint) {}

void SWindow::OnMouseHover(unsigned, CPoint) {
    ModifyState(WndState_Hover, 0, true);
    EventArgs evt(this, EVT_MOUSE_HOVER);
    // Hover and leave concern this control alone, so they are not passed on to the container.
    evt.bubbleUp = false;
    FireEvent(evt);
}

void SWindow::OnMouseLeave() {
    ModifyState(0, WndState_Hover, true);
    EventArgs evt(this, EVT_MOUSE_LEAVE);
    evt.bubbleUp = false;
    FireEvent(evt);
}

bool SWindow::OnMouseWheel(unsigned, short, CPoint) { return false; }
void SWindow::OnKeyDown(unsigned, unsigned, unsigned) {}
void SWindow::OnKeyUp(unsigned, unsigned, unsigned) {}
void SWindow::OnChar(unsigned, unsigned, unsigned) {}
void SWindow::OnTimer(char) {}

void SWindow::OnSetFocus(SWND) {
    EventArgs evt(this, EVT_SETFOCUS);
    FireEvent(evt);
    // Redraws so that the focus frame appears; OnKillFocus does the same to remove it.
    Invalidate();
}

void SWindow::OnKillFocus(SWND) {
    EventArgs evt(this, EVT_KILLFOCUS);
    FireEvent(evt);
    Invalidate();
}

// Answers false when no cursor is named or it cannot be loaded, which tells the caller that none
// was set.
bool SWindow::OnSetCursor(const CPoint&) {
    if (style_.cursor.empty()) return false;
    SApplication* app = SApplication::getSingletonPtr();
    win::HCURSOR cursor = app ? app->LoadCursor(style_.cursor) : nullptr;
    if (!cursor) return false;
    win::SetCursor(cursor);
    return true;
}

}  // namespace toolkit
