// The secret room's media library: the document rows, the two choices and the close that activates the owner.
#include "UI/MediaMgrWnd.h"

#include <utility>

#include "Manager/IWndManager.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SListView.h"
#include "win/WindowState.h"

namespace {

constexpr char kLayout[] = "layout:media_mgr";
constexpr char kBtnStartShow[] = "btn_start_show";

}  // namespace

MediaMgrWnd::MediaMgrWnd()
    : WndBase(kLayout),
      adapter_(std::make_shared<ItemDataProvider<EtsDocItem>>([](int, EtsDocItem* doc, toolkit::SWindow* row) {
          if (toolkit::SWindow* name = row->FindChildByName(std::string("courseware_name"))) {
              name->SetWindowText(base::Utf8ToWide(doc->filename));
          }
      })) {
    adapter_->ItemClickEvent += [this](EtsDocItem* doc) { Select(doc); };
}

MediaMgrWnd* MediaMgrWnd::CreateWnd() { return new MediaMgrWnd(); }

MediaMgrWnd* MediaMgrWnd::Open(IWndManager* registry, win::HWND owner) {
    MediaMgrWnd* wnd = IWndManager::GetOrCreate<MediaMgrWnd>(registry);
    if (!wnd || wnd->IsWindow()) return wnd;
    wnd->owner_ = owner;
    if (!wnd->Create(owner, 0, 0, 0, 0)) return nullptr;  // failed on WM_CREATE: already gone, event fired
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    return wnd;
}

bool MediaMgrWnd::OnInitDialog(win::HWND, win::LPARAM) {
    if (auto* list = dynamic_cast<toolkit::SListView*>(FindChildByName("courseware_list"))) list->SetAdapter(adapter_);
    return true;
}

void MediaMgrWnd::SetDocs(const std::vector<EtsDocItem*>& docs) {
    // The chosen row may be one the new list no longer holds.
    Select(nullptr);
    adapter_->SetData(docs);
}

void MediaMgrWnd::Select(EtsDocItem* doc) {
    selected_ = doc;
    EnableStartShow(doc != nullptr);
}

void MediaMgrWnd::EnableStartShow(bool enable) {
    if (toolkit::SWindow* start = FindChildByName(kBtnStartShow)) start->EnableWindow(enable, true);
}

void MediaMgrWnd::Show(Choice choice) {
    choice_ = std::move(choice);
    ShowWindow(win::SW_SHOWNORMAL);
}

void MediaMgrWnd::Close() {
    if (owner_ && win::IsWindow(owner_)) win::SetActiveWindow(owner_);
    WndBase::Close();
}

void MediaMgrWnd::CloseLater() {
    if (owner_ && win::IsWindow(owner_)) win::SetActiveWindow(owner_);
    PostMessage(win::WM_CLOSE, 1, 0);
}

void MediaMgrWnd::ChooseLocalFile() { Report(kLocalFile, "", ""); }

void MediaMgrWnd::ChooseDoc(int index) {
    EtsDocItem* doc = adapter_->GetItem(index);
    if (!doc) return;
    Select(doc);
    Report(kShowDoc, "", doc->url);
}

void MediaMgrWnd::Report(int action, const std::string& name, const std::string& address) {
    // The choice may close this window: it runs on copies.
    Choice choice = choice_;
    const std::string n = name;
    const std::string a = address;
    if (choice) choice(action, n, a);
}

bool MediaMgrWnd::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_CMD) {
        if (evt->nameFrom == "btn_close") return Close(), true;
        if (evt->nameFrom == "btn_local_file") return ChooseLocalFile(), true;
        if (evt->nameFrom == kBtnStartShow) {
            // The address travels as the second text; nothing before a row was clicked.
            if (selected_) Report(kShowDoc, "", selected_->url);
            return true;
        }
    }
    return WndBase::_HandleEvent(evt);
}
