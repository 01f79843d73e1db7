// The open-file chooser: its layout, the folder listing filtered by the request's patterns, entering and choosing.
#include "toolkit/SFileChooser.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <pugixml.hpp>
#include <system_error>
#include <utility>

#include "toolkit/Events.h"
#include "toolkit/SListView.h"
#include "toolkit/StrUtil.h"

namespace toolkit {
namespace {

// Runs a modal dialog that browses folders and answers one chosen file. Choose builds the dialog
// and blocks in DoModal; LoadLayout creates the controls from the XML below, then OnInitDialog
// connects the list and shows the first folder. Buttons and double clicks arrive in _HandleEvent
// and go to OpenEntry, which either calls List for another folder or stores the path and ends the
// dialog. List rebuilds entries_, which the adapter reads directly.
constexpr char kLayoutXml[] = R"(<window size="480,360" resizable="0" appWnd="0">
  <root colorBkgnd="#FFFFFF">
    <text name="txt_folder" pos="12,8,-12,@24" font="size:13" colorText="#333333" valign="middle" dotted="1"/>
    <listview name="lv_files" pos="12,36,-12,-52" colorBkgnd="#F7F7F7">
      <template itemHeight="24" colorHover="#EEF3FF" colorSelected="#DCE7FF">
        <text name="txt_name" pos="8,0,-0,-0" font="size:13" colorText="#333333" valign="middle" dotted="1"/>
      </template>
    </listview>
    <button name="btn_ok" pos="-180,-40,@76,@28" colorBkgnd="#3C78FF" colorText="#FFFFFF" text="打开"/>
    <button name="btn_cancel" pos="-92,-40,@76,@28" colorBkgnd="#E5E5E5" colorText="#333333" text="取消"/>
  </root>
</window>)";
// Cannot clash with a real entry, because directory_iterator skips the dot and dot-dot entries.
constexpr char kParent[] = "../";

std::vector<std::string> PatternsOf(const win::OpenFileRequest& request) {
    std::vector<std::string> patterns;
    if (request.filters.empty()) return patterns;
    // filterIndex counts from 1, so 2 selects filters[1]; 0 or a number past the end falls back to
    // the first filter.
    size_t index = request.filterIndex > 0 ? request.filterIndex - 1 : 0;
    if (index >= request.filters.size()) index = 0;
    const std::string all = ToUtf8(request.filters[index].second);
    size_t start = 0;
    while (start <= all.size()) {
        // In "*.jpg;*.png" the first piece ends at 5 and the second runs from 6 to 11, where the
        // missing separator is capped to the size. Start then becomes 12 and the loop ends; empty
        // pieces are skipped.
        const size_t end = std::min(all.find(';', start), all.size());
        if (end > start) patterns.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return patterns;
}

bool Matches(const std::vector<std::string>& patterns, const std::string& name) {
    // No patterns means that every file is listed.
    if (patterns.empty()) return true;
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0; });
}

}  // namespace

// The rows of the list: the entries' names.
class SFileChooser::Entries : public ILvAdapter {
public:
    explicit Entries(SFileChooser* owner) : owner_(owner) {}
    int getCount() override { return static_cast<int>(owner_->entries_.size()); }
    void getView(int position, SItemPanel* row, const pugi::xml_node& templ) override {
        // A row may be handed in again for another position, so its controls are built once and
        // only the text is set each time.
        if (!row->IsInitialized()) row->InitFromTemplate(templ);
        if (SWindow* name = row->FindChildByName(std::string("txt_name"))) {
            name->SetWindowText(ToWide(owner_->entries_[position]));
        }
    }

private:
    SFileChooser* owner_;
};

SFileChooser::SFileChooser(const win::OpenFileRequest& request, const std::string& folder)
    : patterns_(PatternsOf(request)), folder_(folder), adapter_(std::make_shared<Entries>(this)) {}

SFileChooser::~SFileChooser() = default;

std::optional<std::wstring> SFileChooser::Choose(const win::OpenFileRequest& request) {
    std::error_code ec;
    const std::filesystem::path current = std::filesystem::current_path(ec);
    // Falls back to the root folder when the current one can't be read.
    SFileChooser chooser(request, ec ? std::string("/") : current.string());
    if (chooser.DoModal(request.owner) != IDOK) return std::nullopt;
    return chooser.GetChosen();
}

bool SFileChooser::LoadLayout() {
    pugi::xml_document doc;
    if (!doc.load_string(kLayoutXml)) return false;
    pugi::xml_node top = doc.document_element();
    pugi::xml_node body = top.child("root");
    // Attributes of both the window and the root element are applied to this dialog itself; only
    // the root's children become controls.
    for (pugi::xml_attribute a : top.attributes()) SetAttribute(ToWide(a.name()), ToWide(a.value()), true);
    for (pugi::xml_attribute a : body.attributes()) SetAttribute(ToWide(a.name()), ToWide(a.value()), true);
    if (!CreateChildrenFromXml(body)) return false;
    OnInitFinished(body);
    return true;
}

bool SFileChooser::OnInitDialog(win::HWND, win::LPARAM) {
    SetWindowTitle(L"打开");
    list_ = dynamic_cast<SListView*>(FindChildByName(std::string("lv_files")));
    // The adapter goes in before List runs, since List notifies it and then selects a row.
    if (list_) list_->SetAdapter(adapter_);
    List(folder_);
    return true;
}

void SFileChooser::List(const std::string& folder) {
    std::vector<std::string> folders;
    std::vector<std::string> files;
    std::error_code ec;
    // The error_code overloads keep an unreadable folder from throwing: the loop ends and whatever
    // was read so far is shown.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeEc;
        // When the type can't be determined this answers false, and the entry is treated as a
        // file. Folders skip the pattern test so they can always be entered.
        if (it->is_directory(typeEc)) {
            folders.push_back(name + "/");
        } else if (Matches(patterns_, name)) {
            files.push_back(name);
        }
    }
    // Plain byte order, so "B" sorts before "a".
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    folder_ = folder;
    entries_.clear();
    // The root "/" has no relative part and gets no parent entry; "/home" does.
    if (std::filesystem::path(folder).has_relative_path()) entries_.push_back(kParent);
    entries_.insert(entries_.end(), folders.begin(), folders.end());
    entries_.insert(entries_.end(), files.begin(), files.end());
    if (SWindow* label = FindChildByName(std::string("txt_folder"))) label->SetWindowText(ToWide(folder_));
    // Notified before SetSel, so the list knows the new rows when one of them is selected.
    adapter_->notifyDataSetChanged();
    if (list_) list_->SetSel(entries_.empty() ? -1 : 0);
}

void SFileChooser::OpenEntry(int index) {
    // Also covers the open button with nothing selected, where the index is -1.
    if (index < 0 || index >= static_cast<int>(entries_.size())) return;
    // A copy, because List clears entries_.
    const std::string entry = entries_[index];
    const std::filesystem::path here(folder_);
    if (entry == kParent) {
        List(here.parent_path().string());
        return;
    }
    if (entry.back() == '/') {
        // The trailing slash is removed before joining: parent_path of "/home/a/" would be
        // "/home/a", so going up would stay in the same folder.
        List((here / entry.substr(0, entry.size() - 1)).string());
        return;
    }
    // Stored before the dialog ends, since Choose reads it once DoModal returns IDOK.
    chosen_ = ToWide((here / entry).string());
    EndDialog(IDOK);
}

bool SFileChooser::_HandleEvent(EventArgs* evt) {
    if (evt->GetID() == EVT_CMD && evt->nameFrom == "btn_ok") {
        if (list_) OpenEntry(list_->GetSel());
        return true;
    }
    if (evt->GetID() == EVT_CMD && evt->nameFrom == "btn_cancel") {
        EndDialog(IDCANCEL);
        return true;
    }
    // A double click on a row, as the row raised it or as the list handed it on.
    if (evt->GetID() == EVT_ITEMPANEL_DBCLICK) {
        if (auto* row = dynamic_cast<SItemPanel*>(evt->sender)) OpenEntry(row->GetItemIndex());
        return true;
    }
    if (evt->GetID() == EVT_OFPANEL) {
        auto* panelEvt = static_cast<EventOfPanel*>(evt);
        auto* row = dynamic_cast<SItemPanel*>(panelEvt->pPanel);
        // The list wraps row events in its own event, so the original is checked; anything but a
        // double click goes on to the base class.
        if (row && panelEvt->pOrgEvt && panelEvt->pOrgEvt->GetID() == EVT_ITEMPANEL_DBCLICK) {
            OpenEntry(row->GetItemIndex());
            return true;
        }
    }
    return SHostDialog::_HandleEvent(evt);
}

void RegisterFileChooser() { win::SetOpenFileChooser(&SFileChooser::Choose); }

}  // namespace toolkit
