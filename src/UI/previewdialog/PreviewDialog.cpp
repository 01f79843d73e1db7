// The camera preview dialog.
#include "UI/previewdialog/PreviewDialog.h"

#include <algorithm>
#include <cstdio>
#include <pugixml.hpp>
#include <sstream>

#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "Service/AV/IAVService.h"
#include "Service/AV/ICameraSettings.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/ServerFile/IFileCache.h"
#include "Service/ServerFile/IServerFile.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/GreenScreenInfo.h"
#include "Service/UserSession/IUserSession.h"
#include "UI/BitmapWnd.h"
#include "UI/Controls/MyImageMaskWnd.h"
#include "UI/Controls/SRoundProgress.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/Small/SHelpPlayWnd.h"
#include "Util/Log.h"
#include "base/TextConv.h"
#include "base/Url.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"
#include "toolkit/Events.h"
#include "toolkit/SApplication.h"
#include "toolkit/SSliderBar.h"
#include "toolkit/SStockControls.h"
#include "win/WindowState.h"

namespace {

// Runs the camera preview window: it draws incoming frames, passes slider and check-box changes
// straight to the camera settings, and handles the background tiles with their downloads. Open
// stores the result and network callbacks, and the buttons answer through Finish. Turning AR mode
// on loads the tiles from the user session; a click on a tile then applies a finished background
// or starts its download. Timers, downloads and the session listener hold weak pointers made from
// self_, so they find the dialog gone once self_ is reset on closing.
const char kTag[] = "preview";
const char kLayout[] = "layout:previewdlg";
const char kTileLayout[] = "layout:green_screen_tile";
const char kCanvas[] = "video_test";
const char kFacePages[] = "liveface.pages.ctrl";
const char kBand[] = "green.screen.list";
const char kTileList[] = "green.screen.tile.list";
const char kTileName[] = "green.screen.tile";
const char kTileThumb[] = "green.screen.thumb";
const char kTileSelected[] = "green.screen.selected";
const char kTileProgress[] = "green.screen.progress";
const char kTileUndowned[] = "green.screen.undowned";
const char kTileText[] = "green.screen.name";
const char kSetCam[] = "setcam";
const char kArCheck[] = "open.green.screen.checkbox";
const char kHelp[] = "open.help";
const char kFlipH[] = "chk_flip_horizontal";
const char kFlipV[] = "chk_flip_vertical";
const char kCompare[] = "chk_half_screen_compare";
const char kSmooth[] = "slider_skin_smooth_level";
const char kSmoothText[] = "txt_skin_smooth_level";
const char kWhite[] = "slider_skin_white_level";
const char kWhiteText[] = "txt_skin_white_level";
const char kNetworkTip[] = "network_tip";
const char kApplyTab[] = "apply_tab";
const char kBtnApply[] = "btn_apply";
const char kBtnClose[] = "btn_close";
const char* const kHiddenForClosing[] = {"flip", "ar", "beauty", "white"};
const char kKeyArOn[] = "green.screen.selected";
const char kKeyScreenId[] = "green.screen.id";
const char kCategory[] = "green.screen.list";
const char kTallBandPos[] = "0,-%d,-0,-0";
const char kColorSelected[] = "#02B88C";
const char kColorNormal[] = "#E1E1E1";
const wchar_t kDownloadFailed[] = L"获取资源失败，请稍后再试";
const wchar_t kNetworkText[] = L"观众观看直播可能卡顿、延时、黑屏，建议切换网络";
const wchar_t kNetworkTitle[] = L"网络较差";
const wchar_t kNetworkStay[] = L"继续使用当前网络";
const wchar_t kNetworkSwitch[] = L"切换网络(建议)";
const char kLogStopped[] = "green screen download of %s stopped: the preview is closed or AR mode is off";
const char kLogFailed[] = "green screen download of %s failed: %d";
constexpr int kCompareOn = 50;
constexpr int kCompareOff = 0;
// A started download shows 1 rather than 0, because 0 means not downloaded and would hide the
// progress ring.
constexpr int kDownloadStarted = 1;
constexpr int kReady = 100;
constexpr int kToastMs = 1500;

// Multiplies before dividing and rounds down, so 1 of 3 gives 33. The total must not be 0;
// OnDownloadProgress rules that out first.
int Percent(int64_t done, int64_t total) { return static_cast<int>(done * 100 / total); }

}  // namespace

void PreviewDialog::ListListener::operator()() const {
    // The lock fails once the dialog has begun to close. With AR mode off the new list is not
    // needed yet, since turning the mode on loads it anyway.
    std::shared_ptr<PreviewDialog> dialog = dlg.lock();
    if (dialog && dialog->IsArOn()) dialog->LoadTiles();
}

// Keeps one dialog per registry: an entry that exists is returned as it is, and the given owner
// control is then ignored. A new dialog is registered after its window exists and is initialised,
// so a failed Create leaves no entry behind.
PreviewDialog* PreviewDialog::OpenFor(IWndManager* registry, toolkit::SWindow* ownerControl) {
    if (!registry) return nullptr;
    const WndKey key = IWndManager::KeyOf<PreviewDialog>();
    if (const WndEntry* entry = registry->FindWnd(key)) return dynamic_cast<PreviewDialog*>(entry->wnd);
    auto* dlg = new PreviewDialog(ownerControl);
    win::HWND owner = ownerControl ? ownerControl->GetHostHwnd() : nullptr;
    if (!dlg->Create(owner, win::WS_POPUP, 0, 0, 0, 0, 0)) return nullptr;  // deleted itself
    dlg->SetOwner(owner);
    // SendMessage returns after the message has been handled, so this step is over before the
    // dialog is registered and handed out.
    dlg->SendMessage(win::WM_INITDIALOG, 0, 0);
    registry->RegisterWnd(key, WndEntry{key, static_cast<IWnd*>(dlg)});
    return dlg;
}

// self_ gets a deleter that does nothing, so it does not own the dialog. It serves as a sign of
// life: resetting it expires the weak pointers given to callbacks, but locking one of them does
// not keep the dialog from being deleted.
PreviewDialog::PreviewDialog(toolkit::SWindow* ownerControl)
    : UIAccessHostWndImpl<PreviewDialog>(kLayout), ownerControl_(ownerControl), self_(this, [](PreviewDialog*) {}) {}

// Gives back the tiles' references to the shared infos. A download still running has taken its own
// reference and is not affected.
PreviewDialog::~PreviewDialog() {
    RemoveListListener();
    ReleaseTiles();
}

// The network counts as poor only when the devices are ready, the speed test is done and it did
// not report a good network. An unfinished test is therefore not poor.
bool PreviewDialog::IsPoorNetwork(unsigned flags) {
    return (flags & kDevicesReady) && (flags & kSpeedTestDone) && !(flags & kNetworkGood);
}

win::HWND PreviewDialog::OwnerHost() const { return ownerControl_ ? ownerControl_->GetHostHwnd() : nullptr; }

void PreviewDialog::Show(const char* name, bool show) {
    if (toolkit::SWindow* w = FindChildByName(name)) w->SetVisible(show, true);
}

bool PreviewDialog::OnInitDialog(win::HWND, win::LPARAM) {
    if (IAVService* av = Get<IAVService>()) camera_ = av->GetCameraSettings();
    if (IConfig* config = Get<IConfig>()) config_ = config->MemoryStore();
    if (auto* tab = FindChildByName2<toolkit::STabCtrl>(kApplyTab)) tab->SetCurSel(0);
    if (auto* canvas = FindChildByName2<BitmapWnd>(kCanvas)) canvas->Init(true, false, 4, 3);

    // While this is set, _HandleEvent ignores slider and check-box events, so filling the controls
    // does not write the values back to the camera settings.
    loading_ = true;
    if (camera_) {
        const int smooth = camera_->GetBeauty();
        const int white = camera_->GetWhite();
        if (auto* s = FindChildByName2<toolkit::SSliderBar>(kSmooth)) s->SetValue(smooth);
        if (auto* t = FindChildByName(kSmoothText)) t->SetWindowText(std::to_wstring(smooth));
        if (auto* s = FindChildByName2<toolkit::SSliderBar>(kWhite)) s->SetValue(white);
        if (auto* t = FindChildByName(kWhiteText)) t->SetWindowText(std::to_wstring(white));
        if (auto* c = FindChildByName(kFlipH)) c->SetCheck(camera_->GetHFlip());
        if (auto* c = FindChildByName(kFlipV)) c->SetCheck(camera_->GetVFlip());
        // Any stored value from 1 up shows as checked, though a click writes back either 50 or 0.
        if (auto* c = FindChildByName(kCompare)) c->SetCheck(camera_->GetMirrorDiff() >= 1);
    }
    loading_ = false;

    if (auto* ar = FindChildByName(kArCheck)) {
        ar->SetCheck(config_ && config_->GetBool(kKeyArOn, false));
        // Called by hand so that the pages, the tiles and the camera follow the stored state as
        // they would after a click.
        OnArClicked();
    }
    if (IUserSession* session = Get<IUserSession>()) {
        session->GreenScreenChangedEvent += ListListener{self_};
        listening_ = true;
        if (session->GetUserInfo().companyLimit) {
            for (const char* name : kHiddenForClosing) Show(name, false);
        }
    }
    return true;
}

void PreviewDialog::RemoveListListener() {
    // Close, WM_DESTROY and the destructor all come here; the flag makes the removal happen once.
    if (!listening_) return;
    listening_ = false;
    if (IUserSession* session = Get<IUserSession>()) session->GreenScreenChangedEvent -= ListListener{};
}

// ---- Opening and the network question ----

void PreviewDialog::Open(int mode, unsigned flags, ResultFunc result, NetworkFunc network) {
    mode_ = mode;
    result_ = std::move(result);
    network_ = std::move(network);
    auto* tab = FindChildByName2<toolkit::STabCtrl>(kApplyTab);
    if (tab) tab->SetCurSel(mode == 0 ? 0 : 1);
    // The tip concerns mode 0 alone. While the speed test runs, the tip is shown and the apply
    // button stays disabled until OnDevicesReady; a finished test with a poor result asks the
    // question after a delay instead.
    if (mode == 0 && FindChildByName(kNetworkTip)) {
        if (flags & kSpeedTestRunning) {
            Show(kNetworkTip, true);
            toolkit::SWindow* page = tab ? tab->GetItem(0) : nullptr;
            if (toolkit::SWindow* apply = page ? page->FindChildByName(kBtnApply) : nullptr)
                apply->EnableWindow(false, true);
        } else if (IsPoorNetwork(flags)) {
            if (ITimer* timer = Get<ITimer>()) {
                // The dialog may be closed before the timer fires, so the timer must not hold a
                // plain pointer.
                std::weak_ptr<PreviewDialog> weak = self_;
                timer->SetOnceTimer(kNetworkQuestionDelayMs, [weak, flags](uint64_t) {
                    if (auto dlg = weak.lock()) dlg->AskNetwork(flags);
                });
            }
        }
    }
    if (ownerControl_ && OwnerHost()) {
        win::POINT corner{ownerControl_->GetWindowRect().left, ownerControl_->GetWindowRect().top};
        // The control's rectangle is relative to its host window, while a popup is placed in
        // screen coordinates.
        win::ClientToScreen(OwnerHost(), &corner);
        SetWindowPos(nullptr, static_cast<int>(corner.x), static_cast<int>(corner.y), 0, 0,
                     win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    }
    ShowWindow(win::SW_SHOWNOACTIVATE);
    // Disabling the owner makes the preview act as modal without a message loop of its own. Close
    // enables it again.
    if (OwnerHost()) win::EnableWindow(OwnerHost(), 0);
}

void PreviewDialog::OnDevicesReady(unsigned flags, NetworkFunc network) {
    // Replaces the callback given to Open, so the newer one receives the answer.
    network_ = std::move(network);
    if (mode_ == 0 && FindChildByName(kNetworkTip)) {
        Show(kNetworkTip, false);
        auto* tab = FindChildByName2<toolkit::STabCtrl>(kApplyTab);
        toolkit::SWindow* page = tab ? tab->GetItem(0) : nullptr;
        if (toolkit::SWindow* apply = page ? page->FindChildByName(kBtnApply) : nullptr)
            apply->EnableWindow(true, true);
    }
    AskNetwork(flags);
}

void PreviewDialog::AskNetwork(unsigned flags) {
    // The callback is taken out before the message box runs its own message loop, so a second call
    // during the box cannot fire it again. It is also dropped unused when the network is not poor.
    // After the box no member is read, so the callback works even if the dialog has gone
    // meanwhile.
    NetworkFunc network = std::move(network_);
    network_ = nullptr;
    if (!IsPoorNetwork(flags)) return;
    MyMsgBox box(1);
    const int answer = box.DoModalWithButtons(OwnerHost(), kNetworkText, kNetworkTitle, kNetworkStay, kNetworkSwitch);
    if (network) network(answer == 1 ? 1 : 0);
}

// The callback decides whether the answer is final. On true it is dropped and later answers go
// nowhere; on false it stays, so the user can press a button again. The local copy keeps the
// function alive if the call itself replaces result_.
void PreviewDialog::Finish(int code, const std::string& text) {
    if (!result_) return;
    ResultFunc result = result_;
    if (result(code, text)) result_ = nullptr;
}

// ---- Frames ----

void PreviewDialog::DrawPreviewFrame(const NS_VelkanliveSdk::VideoFrame& frame) {
    // Frames that arrive after closing has begun, in another pixel format or without data are
    // dropped.
    if (!self_ || !IsWindow() || frame.format != kPreviewFrameFormat || !frame.data) return;
    auto* canvas = FindChildByName2<BitmapWnd>(kCanvas);
    if (!canvas) return;
    // The source picture is resized when the frame size changes, before DrawBits reads pixels of
    // that size.
    if (canvas->GetSrcWidth() != frame.width || canvas->GetSrcHeight() != frame.height)
        canvas->ResizeSrc(frame.width, frame.height);
    // The control is hidden as soon as there is a picture to show.
    Show(kSetCam, false);
    canvas->DrawBits(frame.data);
}

// ---- Closing ----

void PreviewDialog::Close() {
    RemoveListListener();
    if (!self_ || !IsWindow()) return;
    // Marks the dialog as closing before any callback runs: a nested Close returns at the check
    // above, and late timers and frames are ignored.
    self_.reset();
    // A result callback that has not accepted an answer yet is told 2, the same code as for the
    // close button.
    Finish(2, std::string());
    if (win::HWND owner = OwnerHost()) {
        // The owner is enabled before this window goes away; otherwise Windows could not activate
        // it and might bring another window to the front.
        win::EnableWindow(owner, 1);
        win::SetFocus(owner);
    }
    WndBase::Close();
}

bool PreviewDialog::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                         win::LRESULT& result) {
    if (msg == win::WM_DESTROY) {
        // Downloads still running find the dialog gone.
        self_.reset();
        // Covers a window destroyed without a call to Close. As self_ is already reset, the help
        // window closed next finds no dialog to report to.
        RemoveListListener();
        if (help_) help_->Close();
    }
    return UIAccessHostWndImpl<PreviewDialog>::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

// ---- Controls ----

bool PreviewDialog::_HandleEvent(toolkit::EventArgs* evt) {
    const std::string& from = evt->nameFrom;
    const int id = evt->GetID();
    if (id == toolkit::EVT_CMD) {
        if (from == kBtnClose) {
            // This only reports the answer; the window is not closed here.
            Finish(2, std::string());
            return true;
        }
        if (from == kBtnApply) {
            Finish(0, std::string());
            return true;
        }
        if (from == kArCheck) {
            OnArClicked();
            return true;
        }
        if (from == kHelp) {
            OpenHelp();
            return true;
        }
        // The sender may be a control deep inside a tile, so TileOf climbs its parents until one
        // is a tile's window.
        if (Tile* tile = TileOf(evt->sender)) {
            OnTileClicked(tile->info);
            return true;
        }
    } else if (id == toolkit::EVT_SLIDER_POS && !loading_ && camera_ && (from == kSmooth || from == kWhite)) {
        const int pos = static_cast<toolkit::EventSliderPos*>(evt)->nPos;
        if (from == kSmooth) {
            camera_->SetBeauty(pos);
        } else {
            camera_->SetWhite(pos);
        }
        if (auto* t = FindChildByName(from == kSmooth ? kSmoothText : kWhiteText))
            t->SetWindowText(std::to_wstring(pos));
        return true;
    } else if (id == toolkit::EVT_STATECHANGED && !loading_ && camera_ &&
               (from == kFlipH || from == kFlipV || from == kCompare)) {
        auto* state = static_cast<toolkit::EventSwndStateChanged*>(evt);
        const bool was = state->dwOldState & toolkit::WndState_Check;
        const bool now = state->dwNewState & toolkit::WndState_Check;
        // State events also come for changes other than the check mark; those go on to the base
        // class and do not touch the camera.
        if (was == now) return UIAccessHostWndImpl<PreviewDialog>::_HandleEvent(evt);
        if (from == kFlipH) camera_->SetHFlip(now);
        if (from == kFlipV) camera_->SetVFlip(now);
        if (from == kCompare) camera_->SetMirrorDiff(now ? kCompareOn : kCompareOff);
        return true;
    }
    return UIAccessHostWndImpl<PreviewDialog>::_HandleEvent(evt);
}

void PreviewDialog::OpenHelp() {
    // One help window at a time. The pointer is cleared by the handler below when that window is
    // destroyed, which allows the next opening.
    if (help_) return;
    help_ = SHelpPlayWnd::Open(Get<IWndManager>(), GetHwnd());
    if (!help_) return;
    std::weak_ptr<PreviewDialog> weak = self_;
    help_->destroyHandlers += [weak] {
        if (auto dlg = weak.lock()) dlg->help_ = nullptr;
    };
}

// ---- AR mode ----

bool PreviewDialog::IsArOn() {
    toolkit::SWindow* ar = FindChildByName(kArCheck);
    return ar && ar->IsChecked();
}

// Brings everything in line with the check box. Off clears the camera's background, forgets the
// saved identifier and marks the tile with the empty identifier, which stands for no background.
// On must load the tiles before ApplySelected, because that searches them.
void PreviewDialog::OnArClicked() {
    auto* pages = FindChildByName2<toolkit::STabCtrl>(kFacePages);
    if (!IsArOn()) {
        if (camera_) camera_->ClearGreenScreen();
        if (config_) {
            config_->SetString(kKeyScreenId, "");
            config_->SetBool(kKeyArOn, false);
        }
        if (pages) pages->SetCurSel(0);
        Show(kBand, false);
        for (const Tile& tile : tiles_) tile.info->selected = tile.info->screenId.empty();
        BuildTiles();
        return;
    }
    if (config_) config_->SetBool(kKeyArOn, true);
    if (pages) pages->SetCurSel(1);
    LoadTiles();
    Show(kBand, true);
    ApplySelected();
}

// Picks the saved background if it is fully downloaded, else the first tile with an empty
// identifier. A saved one at progress 40, for example, falls back to no background while its
// identifier stays in the store. If neither tile exists, the camera and the marks stay as they
// are.
void PreviewDialog::ApplySelected() {
    const std::string saved = config_ ? config_->Find(kKeyScreenId, "") : std::string();
    GreenScreenInfo* chosen = nullptr;
    for (const Tile& tile : tiles_) {
        GreenScreenInfo* info = tile.info;
        if (info->screenId.empty() && !chosen) chosen = info;
        if (!saved.empty() && info->screenId == saved && info->progress == kReady) {
            chosen = info;
            break;
        }
    }
    if (!chosen) return;
    SelectOnly(chosen);
    UseBackground(chosen);
}

void PreviewDialog::UseBackground(GreenScreenInfo* info) {
    if (!camera_) return;
    if (info->screenId.empty()) {
        camera_->ClearGreenScreen();
    } else {
        camera_->SetGreenScreen(info->localPath, true);
    }
}

// The mark lives in the shared info, so all marks are set first and the tiles are redrawn from
// them afterwards.
void PreviewDialog::SelectOnly(GreenScreenInfo* info) {
    for (const Tile& tile : tiles_) tile.info->selected = tile.info == info;
    for (const Tile& tile : tiles_) FillTile(tile);
}

// ---- Tiles ----

void PreviewDialog::ReleaseTiles() {
    for (const Tile& tile : tiles_) tile.info->Release();
    tiles_.clear();
}

// Rebuilds the tile list from the session. Without a session the present tiles stay.
void PreviewDialog::LoadTiles() {
    IUserSession* session = Get<IUserSession>();
    if (!session) return;
    std::vector<Tile> fresh;
    for (GreenScreenInfo* info : session->GetGreenScreenList()) {
        if (!info) continue;
        // The new references are taken before the old ones are released, so an info that is in
        // both lists cannot lose its last reference in between.
        info->AddRef();
        fresh.push_back(Tile{info, nullptr});
    }
    ReleaseTiles();
    tiles_ = std::move(fresh);
    toolkit::SWindow* band = FindChildByName(kBand);
    const int width = band ? band->GetWindowRect().Width() : 0;
    // Rounds up to whole rows: with a width of four tiles, nine tiles need three rows. A width of
    // 0 counts as one row, which avoids a division by zero.
    const int rows = width > 0 ? static_cast<int>((tiles_.size() * kTileSize + width - 1) / width) : 1;
    if (band && rows > 1) {
        char pos[32];
        std::snprintf(pos, sizeof(pos), kTallBandPos, kTallBandHeight);
        band->SetAttributeUtf8("pos", pos);
    }
    BuildTiles();
}

void PreviewDialog::BuildTiles() {
    toolkit::SWindow* list = FindChildByName(kTileList);
    if (!list) return;
    // Also needed when tiles_ has just been replaced, as the old windows are still children of the
    // list at that point.
    list->DestroyAllChildren();  // each tile's destruction clears its pointer
    toolkit::SApplication* app = toolkit::SApplication::getSingletonPtr();
    pugi::xml_document doc;
    if (!app || !app->LoadXmlDocment(&doc, kTileLayout)) return;
    std::ostringstream inner;
    // The layout's content is turned into text once and repeated inside a positioned window for
    // each tile.
    for (pugi::xml_node child : doc.document_element().children()) child.print(inner, "", pugi::format_raw);
    // At least one per row, since a narrow or unsized list would otherwise divide by zero. With
    // four per row, index 5 lands in column 1 of row 1, counted from 0.
    const int perRow = std::max(1, list->GetWindowRect().Width() / kTileSize);
    for (size_t i = 0; i < tiles_.size(); ++i) {
        const int x = static_cast<int>(i % perRow) * kTileSize;
        const int y = static_cast<int>(i / perRow) * kTileSize;
        std::ostringstream xml;
        xml << "<window name=\"" << kTileName << "\" pos=\"" << x << "," << y << ",@" << kTileSize << ",@" << kTileSize
            << "\">" << inner.str() << "</window>";
        // A tile whose window could not be made keeps a null pointer; FillTile and TileOf pass
        // over it.
        if (!list->CreateChildren(xml.str())) continue;
        // The window just created is the last child of the list.
        toolkit::SWindow* wnd = list->GetChild(list->GetChildrenCount() - 1);
        tiles_[i].wnd = wnd;
        wnd->SetUserData(i + 1);
        GreenScreenInfo* info = tiles_[i].info;
        wnd->SubscribeEvent(toolkit::EVT_DESTROY, [this, info](toolkit::EventArgs*) {
            // Looked up by info and not by index, because tiles_ may hold a newer list when the
            // old windows are destroyed. The info is only compared here, so one that has left the
            // list does no harm.
            if (Tile* tile = TileOf(info)) tile->wnd = nullptr;
            return false;
        });
        FillTile(tiles_[i]);
    }
}

// Copies the info's present state to the controls that the tile's layout has. It can be called at
// any time, as a tile without a window is skipped.
void PreviewDialog::FillTile(const Tile& tile) {
    toolkit::SWindow* wnd = tile.wnd;
    if (!wnd) return;
    const GreenScreenInfo* info = tile.info;
    if (auto* thumb = wnd->FindChildByName2<toolkit::MyImageMaskWnd>(kTileThumb); thumb && !info->localThumb.empty())
        thumb->SetImage(base::Utf8ToWide(info->localThumb));
    if (auto* ring = wnd->FindChildByName(kTileSelected)) ring->SetVisible(info->selected, true);
    if (auto* name = wnd->FindChildByName(kTileText)) {
        if (!info->screenName.empty()) name->SetWindowText(base::Utf8ToWide(info->screenName));
        name->SetAttributeUtf8("colorText", info->selected ? kColorSelected : kColorNormal);
    }
    if (auto* progress = wnd->FindChildByName2<SRoundProgress>(kTileProgress)) {
        progress->SetValue(info->progress);
        // The ring shows from 1 to 99, while the marker below also shows at 0, before a download
        // has begun.
        progress->SetVisible(info->progress > 0 && info->progress < kReady, true);
    }
    if (auto* marker = wnd->FindChildByName(kTileUndowned)) marker->SetVisible(info->progress < kReady, true);
}

PreviewDialog::Tile* PreviewDialog::TileOf(toolkit::SWindow* control) {
    for (toolkit::SWindow* w = control; w; w = w->GetParent()) {
        for (Tile& tile : tiles_) {
            if (tile.wnd == w) return &tile;
        }
    }
    return nullptr;
}

PreviewDialog::Tile* PreviewDialog::TileOf(GreenScreenInfo* info) {
    for (Tile& tile : tiles_) {
        if (tile.info == info) return &tile;
    }
    return nullptr;
}

// A finished background is selected, saved and applied; one at 0 starts downloading. During a
// download the click does nothing.
void PreviewDialog::OnTileClicked(GreenScreenInfo* info) {
    if (info->downloading) return;
    if (info->progress == kReady) {
        SelectOnly(info);
        if (config_) config_->SetString(kKeyScreenId, info->screenId);
        UseBackground(info);
        return;
    }
    if (info->progress == 0) StartDownload(info);
}

void PreviewDialog::StartDownload(GreenScreenInfo* info) {
    IFileCache* caches = Get<IFileCache>();
    IServerFile* files = caches ? caches->GetUserCache() : nullptr;
    // Without a user cache nothing has been changed yet, so the tile can be clicked again.
    if (!files) return;
    info->AddRef();  // kept until the download answers
    info->progress = kDownloadStarted;
    info->downloading = true;
    if (Tile* tile = TileOf(info)) FillTile(*tile);
    // The callbacks hold the dialog weakly but the info by the reference taken above, so the info
    // can be updated after the dialog has gone. The completion callback gives that reference back
    // on both paths.
    std::weak_ptr<PreviewDialog> weak = self_;
    files->DownloadFile(
        kCategory, base::Url(info->pcPath),
        [weak, info](int code, std::string, SvrFile* file) {
            std::shared_ptr<PreviewDialog> dlg = weak.lock();
            // Cleared whether or not the dialog still exists, because the info is shared and would
            // otherwise refuse clicks in the next preview.
            info->downloading = false;
            if (dlg) {
                dlg->OnDownloadDone(info, code, file);
            } else {
                // The dialog closed meanwhile: the background stays as it was before the click.
                info->progress = 0;
            }
            info->Release();
        },
        [weak, info](int64_t done, int64_t total, long, void*) {
            std::shared_ptr<PreviewDialog> dlg = weak.lock();
            // Answering false stops the download, so closing the dialog or leaving AR mode ends it
            // at the next progress report.
            if (!dlg || !dlg->IsArOn()) {
                VKLOG_INFO(kTag, kLogStopped, info->screenId.c_str());
                return false;
            }
            return dlg->OnDownloadProgress(info, done, total);
        });
}

bool PreviewDialog::OnDownloadProgress(GreenScreenInfo* info, int64_t done, int64_t total) {
    // A total of 0 or less is unknown: the download goes on without a percentage.
    if (total <= 0) return true;
    const int percent = Percent(done, total);
    // Values of 0 and 1 keep the starting mark. 100 is held back until OnDownloadDone, because it
    // means ready to use and localPath is not set before then.
    if (percent > 1 && percent < kReady) {
        info->progress = percent;
        if (Tile* tile = TileOf(info)) FillTile(*tile);
    }
    return true;
}

void PreviewDialog::OnDownloadDone(GreenScreenInfo* info, int code, SvrFile* file) {
    if (code != 0 || !file) {
        VKLOG_WARN(kTag, kLogFailed, info->screenId.c_str(), code);
        // No message with AR mode off, since switching it off is itself a way to stop the
        // download.
        if (IsArOn()) PopupTip::Show(kDownloadFailed, PopupTip::kWarning, kToastMs, nullptr);
        // Back to 0, so the next click tries again.
        info->progress = 0;
    } else {
        // The flag on the shared info keeps a repeated download from being reported to the room
        // twice.
        if (!info->downloaded) {
            if (IChatRoom* room = Get<IChatRoom>()) room->ScreenDownloadComplete(info->screenId, nullptr);
            info->downloaded = true;
        }
        // The path is stored before the progress says ready, as a ready tile is applied from this
        // path. The background is not selected here; that takes another click.
        info->localPath = file->GetLocalPath();
        info->progress = kReady;
    }
    // The list may have been reloaded during the download, so the tile is looked up again and may
    // be missing.
    if (Tile* tile = TileOf(info)) FillTile(*tile);
}
