// The device settings window.
#include "UI/MainSettingWnd.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "Service/AV/IAVService.h"
#include "Service/AV/ICameraSettings.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/ServerFile/IFileCache.h"
#include "Service/ServerFile/IServerFile.h"
#include "Service/ServerFile/SvrFile.h"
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
#include "toolkit/SComboView.h"
#include "toolkit/SListView.h"
#include "toolkit/SSliderBar.h"
#include "toolkit/SStockControls.h"
#include "win/WindowState.h"

namespace {

// Lets the user choose camera and microphone, tune the picture and pick a green screen background,
// with a live preview. OnInitDialog subscribes to the device lists and then requests them; the
// answers arrive in OnCameraList and OnMicList, which select a device and, for the camera, open
// it. The close paths unsubscribe through LeaveEvents and give the camera back once, guarded by
// closing_. Service answers can arrive after the window is gone, so they test an alive token
// before using it or touch just the static closed_ and cameraReleased_.
const char kTag[] = "setting";
const char kLayout[] = "layout:settings";
const char kBtnSave[] = "btn_save";
const char kCanvas[] = "video_test";
const char kSetCam[] = "setcam";
const char kCameraList[] = "cbx_camera_test";
const char kMicList[] = "cbx_mic_test";
const char kDeviceName[] = "device_name";
const char kBtnTry[] = "btn_try";
const char kSmooth[] = "slider_skin_smooth_level";
const char kWhite[] = "slider_skin_white_level";
const char kSmoothText[] = "txt_skin_smooth_level";
const char kWhiteText[] = "txt_skin_white_level";
const char kFlipH[] = "chk_flip_horizontal";
const char kFlipV[] = "chk_flip_vertical";
const char kCompare[] = "chk_half_screen_compare";
const char kFacePages[] = "liveface.pages.ctrl";
const char kArCheck[] = "open.green.screen.checkbox";
const char kStrip[] = "green.screen.list";
const char kTileList[] = "green.screen.tile.list";
const char kTileThumb[] = "green.screen.thumb";
const char kTileSelected[] = "green.screen.selected";
const char kTileName[] = "green.screen.name";
const char kTileProgress[] = "green.screen.progress";
const char kTileUndowned[] = "green.screen.undowned";
const char kHelp[] = "open.help";
const char* const kEffectRows[] = {"flip", "ar", "beauty", "white"};
const char kKeyCamera[] = "av.device.curCamera";
const char kKeyMic[] = "av.device.curMic";
const char kKeyArOn[] = "green.screen.selected";
const char kKeyScreenId[] = "green.screen.id";
const char kCategory[] = "green.screen.list";
const char kTallStripPos[] = "0,-%d,-0,-0";
const char kColorSelected[] = "#02B88C";
const char kColorNormal[] = "#E1E1E1";
const wchar_t kDownloadFailed[] = L"获取资源失败，请稍后再试";
const wchar_t kCameraLost[] = L"摄像头断开,请重新打开！";
const wchar_t kMicLost[] = L"麦克风断开,请重新打开！";
const char kLogOpenMic[] = "Setting open mic code:%d, msg:%s";
const char kLogCloseMic[] = "Setting close mic code:%d, msg:%s";
const char kLogCanceled[] = "setting camera. get green screen image canceled. Name = %s, ImageUrl = %s";
// The progress of a background that is on disk. 0 means it can be downloaded, and the values
// between are shown as a running download.
constexpr int kReady = 100;

// Every control named `name` under `root` (copies of one control in several places act alike).
void CollectNamed(toolkit::SWindow* root, const std::string& name, std::vector<toolkit::SWindow*>* out) {
    // Goes through the tree depth first and also looks below a match. `root` itself is not tested.
    for (size_t i = 0; i < root->GetChildrenCount(); ++i) {
        toolkit::SWindow* child = root->GetChild(i);
        if (child->GetName() == name) out->push_back(child);
        CollectNamed(child, name, out);
    }
}

}  // namespace

// Static because service callbacks read and write these two after the window object may have been
// deleted.
bool MainSettingWnd::closed_ = true;
bool MainSettingWnd::cameraReleased_ = true;

// ---- Listeners ----
// Each holds the window's alive token, so a listener left behind does nothing, and each has its own type, so the
// window removes exactly its own.

struct MainSettingWnd::CameraListListener {
    std::weak_ptr<RoomPopup> alive;
    void operator()(const std::list<AVDeviceInfo>& devices) const {
        if (auto wnd = alive.lock()) static_cast<MainSettingWnd*>(wnd.get())->OnCameraList(devices);
    }
};

struct MainSettingWnd::MicListListener {
    std::weak_ptr<RoomPopup> alive;
    void operator()(const std::list<AVDeviceInfo>& devices) const {
        if (auto wnd = alive.lock()) static_cast<MainSettingWnd*>(wnd.get())->OnMicList(devices);
    }
};

struct MainSettingWnd::ScreenListListener {
    std::weak_ptr<RoomPopup> alive;
    void operator()() const {
        auto wnd = alive.lock();
        // closed_ turns false in OnInitDialog after screenAdapter_ has been made, and the adapter
        // is used below without a null test.
        if (!wnd || closed_) return;
        auto* self = static_cast<MainSettingWnd*>(wnd.get());
        if (self->IsGreenScreenOn() && self->session_)
            self->screenAdapter_->SetData(self->session_->GetGreenScreenList());
    }
};

// ---- Making and opening ----

MainSettingWnd::MainSettingWnd() : RoomPopup(kLayout) {
    // Closing by the close button saves the chosen devices just as the save button does.
    OnCommand(kBtnClose, [this] { SaveAndClose(); });
    OnCommand(kBtnSave, [this] { SaveAndClose(); });
    OnCommand(kArCheck, [this] { OnGreenScreenChecked(); });
    OnCommand(kHelp, [this] { OpenHelp(); });
}

MainSettingWnd::~MainSettingWnd() = default;

MainSettingWnd* MainSettingWnd::CreateWnd(win::HWND owner) {
    auto* wnd = new MainSettingWnd();
    if (!wnd->CreateOwned(owner)) return nullptr;
    wnd->ShowWindow(win::SW_SHOWNORMAL);
    return wnd;
}

// Turns true when the service has answered the close request, which can be later than the end of
// the window.
bool MainSettingWnd::IsCameraReleased() { return cameraReleased_; }

bool MainSettingWnd::OnInitDialog(win::HWND, win::LPARAM) {
    av_ = Get<IAVService>();
    camera_ = av_ ? av_->GetCameraSettings() : nullptr;
    config_ = Get<IConfig>();
    session_ = Get<IUserSession>();
    IFileCache* caches = Get<IFileCache>();
    fileCache_ = caches ? caches->GetGlobalCache() : nullptr;
    if (av_) {
        // Subscribed before the lists are requested further down. The requests pass empty answer
        // functions, because the devices come through these events.
        av_->OnCameraList += CameraListListener{Alive()};
        av_->OnMicList += MicListListener{Alive()};
    }
    listening_ = true;

    const auto fillDevice = [](int, DevInfo* item, toolkit::SWindow* row) {
        if (toolkit::SWindow* name = row->FindChildByName(kDeviceName))
            name->SetWindowText(base::Utf8ToWide(item->name));
    };
    cameraAdapter_ = std::make_shared<ItemDataProvider<DevInfo>>(fillDevice);
    cameraAdapter_->SetDescriber([](DevInfo* item) { return L" " + base::Utf8ToWide(item->name); });
    cameraAdapter_->ItemClickEvent += [this](DevInfo* item) { OnCameraClicked(item); };
    micAdapter_ = std::make_shared<ItemDataProvider<DevInfo>>(fillDevice);
    // The drop-down asks for the text of the row it shows as chosen: that row becomes the current microphone.
    micAdapter_->SetDescriber([this](DevInfo* item) {
        curMicName_ = item->name;
        curMicId_ = item->id;
        return L" " + base::Utf8ToWide(item->name);
    });
    // Choosing the row is enough: the describer above then records its id and name as the current
    // microphone.
    micAdapter_->ItemClickEvent += [this](DevInfo* item) {
        if (auto* list = FindChildByName2<toolkit::SComboView>(kMicList)) list->SetCurSel(item->index);
    };
    if (auto* list = FindChildByName2<toolkit::SComboView>(kCameraList)) list->SetAdapter(cameraAdapter_);
    if (auto* list = FindChildByName2<toolkit::SComboView>(kMicList)) list->SetAdapter(micAdapter_);

    // Read before the device lists are requested, because OnCameraList and OnMicList look for
    // these ids in them.
    if (ConfigStore* global = config_ ? config_->GlobalStore() : nullptr) {
        curCameraId_ = global->Find(kKeyCamera, "");
        curMicId_ = global->Find(kKeyMic, "");
    }
    if (auto* canvas = FindChildByName2<BitmapWnd>(kCanvas)) canvas->Init(false, false, 4, 3);
    if (session_) session_->GreenScreenChangedEvent += ScreenListListener{Alive()};

    LoadCameraSettings();

    screenAdapter_ = std::make_shared<ItemDataProvider<GreenScreenInfo>>(
        [this](int, GreenScreenInfo* entry, toolkit::SWindow* tile) { FillTile(entry, tile); });
    screenAdapter_->ItemClickEvent += [this](GreenScreenInfo* entry) { OnGreenScreenItemClick(entry); };
    if (auto* tiles = FindChildByName2<toolkit::SListView>(kTileList)) tiles->SetAdapter(screenAdapter_);

    ConfigStore* runtime = config_ ? config_->MemoryStore() : nullptr;
    if (toolkit::SWindow* ar = FindChildByName(kArCheck)) ar->SetCheck(runtime && runtime->GetBool(kKeyArOn, false));
    // Called directly to bring the page, the strip and the camera into line with the box just set.
    // It uses screenAdapter_, so it has to come after the adapter is made.
    OnGreenScreenChecked();

    // Must precede the list requests: a camera opened while closed_ is true is closed again by the
    // answer in OpenCamera.
    closed_ = false;
    cameraReleased_ = false;
    closing_ = false;
    if (av_) {
        av_->GetCameraList([](int, std::string) {});
        av_->GetMicList([](int, std::string) {});
    }
    // For a user with this limit the four effect rows are hidden. Their controls still exist and
    // keep their values.
    if (session_ && session_->GetUserInfo().companyLimit) {
        for (const char* row : kEffectRows) {
            if (toolkit::SWindow* w = FindChildByName(row)) w->SetVisible(false, true);
        }
    }
    return true;
}

void MainSettingWnd::LoadCameraSettings() {
    if (!camera_) return;
    // Setting sliders and boxes raises the same events as the user's own changes. With loading_
    // set, _HandleEvent drops them, so values just read from the camera are not written back to
    // it.
    loading_ = true;
    const int smooth = camera_->GetBeauty();
    const int white = camera_->GetWhite();
    if (auto* s = FindChildByName2<toolkit::SSliderBar>(kSmooth)) s->SetValue(smooth);
    if (auto* t = FindChildByName(kSmoothText)) t->SetWindowText(std::to_wstring(smooth));
    if (auto* s = FindChildByName2<toolkit::SSliderBar>(kWhite)) s->SetValue(white);
    if (auto* t = FindChildByName(kWhiteText)) t->SetWindowText(std::to_wstring(white));
    SetChecks(kFlipH, camera_->GetHFlip());
    SetChecks(kFlipV, camera_->GetVFlip());
    SetChecks(kCompare, camera_->GetMirrorDiff() > 0);
    loading_ = false;
}

void MainSettingWnd::SetChecks(const char* name, bool checked) {
    std::vector<toolkit::SWindow*> copies;
    CollectNamed(this, name, &copies);
    // The earlier value is restored instead of false, because LoadCameraSettings calls this while
    // it is loading and needs the guard to last until its own end.
    const bool wasLoading = loading_;
    loading_ = true;
    for (toolkit::SWindow* box : copies) box->SetCheck(checked);
    loading_ = wasLoading;
}

// ---- Devices ----

std::vector<MainSettingWnd::DevInfo*> MainSettingWnd::MakeItems(const std::list<AVDeviceInfo>& devices) {
    std::vector<DevInfo*> items;
    int index = 0;
    for (const AVDeviceInfo& device : devices) {
        auto* item = new DevInfo();
        // The index is the position in the list from 0, which is what SetCurSel of the drop-down
        // expects.
        item->index = index++;
        item->id = device.id;
        item->name = device.name;
        items.push_back(item);
    }
    return items;
}

void MainSettingWnd::SetItems(ItemDataProvider<DevInfo>* adapter, const std::vector<DevInfo*>& items) {
    adapter->SetData(items);
    // Gives up the reference held since MakeItems. After this call the items belong to the
    // adapter, so callers copy what they still need beforehand.
    for (DevInfo* item : items) item->Release();  // the adapter holds them now
}

void MainSettingWnd::OnCameraList(const std::list<AVDeviceInfo>& devices) {
    std::vector<DevInfo*> items = MakeItems(devices);
    // With ids A, B, C and B remembered, found becomes 1. It stays -1 when the remembered camera
    // is not connected.
    int found = -1;
    for (const DevInfo* item : items) {
        if (item->id == curCameraId_) found = item->index;
    }
    // A copy, because it is used in a later answer, when another list may have replaced these
    // items.
    const std::string firstId = items.empty() ? std::string() : items.front()->id;
    SetItems(cameraAdapter_.get(), items);
    auto* list = FindChildByName2<toolkit::SComboView>(kCameraList);
    if (found >= 0) {
        if (list) list->SetCurSel(found);
        OpenCamera(curCameraId_);
        return;
    }
    // With no camera at all, the remembered id is kept and nothing is opened.
    if (devices.empty()) return;
    if (list) list->SetCurSel(0);
    std::weak_ptr<RoomPopup> alive = Alive();
    // Falls back to the first camera. The new id is taken over after the service has answered the
    // close, and just if the window is still there to use it.
    av_->CloseCamera([this, alive, firstId](int, std::string) {
        if (alive.expired() || closed_) return;
        curCameraId_ = firstId;
        OpenCamera(curCameraId_);
    });
}

void MainSettingWnd::OpenCamera(const std::string& id) {
    if (!av_) return;
    // The answer captures the service and not the window, since it can come after the window has
    // been deleted.
    IAVService* av = av_;
    av->OpenCamera(id, false, [av](int code, std::string text, std::string) {
        if (closed_) {
            // The window closed while the camera opened: it is closed again.
            av->CloseCamera([](int, std::string) {});
            return;
        }
        if (code != 0) PopupTip::Show(text, PopupTip::kWarning, kToastMs, nullptr);
    });
}

void MainSettingWnd::OnCameraClicked(DevInfo* item) {
    if (auto* list = FindChildByName2<toolkit::SComboView>(kCameraList)) list->SetCurSel(item->index);
    // Choosing the camera already in use does not restart it.
    if (item->id == curCameraId_ || !av_) return;
    curCameraId_ = item->id;
    IAVService* av = av_;
    std::weak_ptr<RoomPopup> alive = Alive();
    // Copied because the item can be released by a new device list before the close is answered.
    const std::string id = item->id;
    // The new camera is opened from the answer, so the old one has been dealt with first. If the
    // window closes between the two steps, the second is dropped; if it closes during the opening,
    // the new camera is closed again.
    av->CloseCamera([av, alive, id](int, std::string) {
        if (alive.expired() || closed_) return;
        av->OpenCamera(id, false, [av](int code, std::string text, std::string) {
            if (code != 0) {
                PopupTip::Show(text, PopupTip::kWarning, kToastMs, nullptr);
            } else if (closed_) {
                av->CloseCamera([](int, std::string) {});
            }
        });
    });
}

void MainSettingWnd::OnMicList(const std::list<AVDeviceInfo>& devices) {
    std::vector<DevInfo*> items = MakeItems(devices);
    int found = -1;
    for (const DevInfo* item : items) {
        if (item->id != curMicId_) continue;
        found = item->index;
        curMicName_ = item->name;
    }
    // If the remembered microphone is missing, the first one takes its place. No device is opened
    // here, since the microphone runs just during the test.
    if (found < 0 && !items.empty()) {
        curMicName_ = items.front()->name;
        curMicId_ = items.front()->id;
        found = 0;
    }
    SetItems(micAdapter_.get(), items);
    // With an empty list the remembered id stays as it was.
    if (found < 0) return;
    if (auto* list = FindChildByName2<toolkit::SComboView>(kMicList)) list->SetCurSel(found);
}

void MainSettingWnd::OnCameraRemoved(const std::string& deviceId, int, bool added) {
    // The window reacts to camera changes just in the state AV_ROOM_EXIT_OK.
    if (!av_ || av_->GetRoomState() != AV_ROOM_EXIT_OK) return;
    if (!added && deviceId == curCameraId_) {
        Close();  // the window is gone now
        MyMsgBox::Show(nullptr, kCameraLost, L"", 0);
        return;
    }
    // A new camera or the loss of one not in use just requests the list again, and OnCameraList
    // then updates the drop-down.
    av_->GetCameraList([](int, std::string) {});
}

void MainSettingWnd::OnMicRemoved(const std::string& deviceId, int, bool added) {
    // Unlike the camera case, an empty room id is enough here, whatever the room state says.
    if (!av_ || (!av_->GetRoomId().empty() && av_->GetRoomState() != AV_ROOM_EXIT_OK)) return;
    if (!added && deviceId == curMicId_) {
        // Deletes the window, so nothing after it may touch a member. The message box is shown
        // without an owner for that reason.
        Close();
        MyMsgBox::Show(nullptr, kMicLost, L"", 0);
        return;
    }
    av_->GetMicList([](int, std::string) {});
}

// ---- Microphone test ----

bool MainSettingWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                          win::LRESULT& result) {
    // The mouse messages are watched, not consumed: they still go on to the base class, which
    // handles the controls.
    if (msg == win::WM_LBUTTONDOWN) OnMouseDown(toolkit::CPoint(win::GET_X_LPARAM(lp), win::GET_Y_LPARAM(lp)));
    if (msg == win::WM_LBUTTONUP) OnMouseUp();
    if (msg == win::WM_DESTROY) OnWindowGone();
    return RoomPopup::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void MainSettingWnd::OnMouseDown(toolkit::CPoint pt) {
    toolkit::SWindow* button = FindChildByName(kBtnTry);
    if (!button || !button->IsVisible(true) || !av_) return;
    const toolkit::CRect rc = button->GetWindowRect();
    // The test starts when the press is inside the button. A point exactly on an edge counts as
    // outside.
    if (pt.x <= rc.left || pt.x >= rc.right || pt.y <= rc.top || pt.y >= rc.bottom) return;
    micTesting_ = true;
    av_->OpenMic(curMicId_, false, false,
                 [](int code, std::string text) { VKLOG_INFO(kTag, kLogOpenMic, code, text.c_str()); });
}

void MainSettingWnd::OnMouseUp() {
    toolkit::SWindow* button = FindChildByName(kBtnTry);
    // The pointer's position is not tested, so letting go beside the button ends the test too.
    // Without a test running, releasing the mouse does nothing here.
    if (!button || !button->IsVisible(true) || !micTesting_ || !av_) return;
    micTesting_ = false;
    av_->CloseMic([](int code, std::string text) { VKLOG_INFO(kTag, kLogCloseMic, code, text.c_str()); });
}

// ---- Camera settings ----

bool MainSettingWnd::_HandleEvent(toolkit::EventArgs* evt) {
    const std::string& from = evt->nameFrom;
    const int id = evt->GetID();
    if (id == toolkit::EVT_SLIDER_POS && (from == kSmooth || from == kWhite)) {
        if (loading_ || !camera_) return true;
        int min = 0;
        int max = 0;
        if (auto* bar = dynamic_cast<toolkit::SSliderBar*>(evt->sender)) bar->GetRange(&min, &max);
        // The camera gets the distance from the slider's minimum: position 35 gives 35 with a
        // minimum of 0 and 30 with a minimum of 5.
        const int value = static_cast<toolkit::EventSliderPos*>(evt)->nPos - min;
        if (from == kSmooth) {
            camera_->SetBeauty(value);
        } else {
            camera_->SetWhite(value);
        }
        if (toolkit::SWindow* text = FindChildByName(from == kSmooth ? kSmoothText : kWhiteText))
            text->SetWindowText(std::to_wstring(value));
        return true;
    }
    if (id == toolkit::EVT_STATECHANGED && (from == kFlipH || from == kFlipV || from == kCompare)) {
        auto* state = static_cast<toolkit::EventSwndStateChanged*>(evt);
        // The event also reports other state changes of the box. The XOR leaves the check bit set
        // just when old and new state differ in it, so a change in any other bit alone writes
        // nothing to the camera.
        if (loading_ || !camera_ || !((state->dwOldState ^ state->dwNewState) & toolkit::WndState_Check)) return true;
        const bool checked = state->dwNewState & toolkit::WndState_Check;
        if (from == kFlipH) camera_->SetHFlip(checked);
        if (from == kFlipV) camera_->SetVFlip(checked);
        if (from == kCompare) camera_->SetMirrorDiff(checked ? kCompareOn : 0);
        // The other copies of the box show the same state.
        SetChecks(from.c_str(), checked);
        return true;
    }
    return RoomPopup::_HandleEvent(evt);
}

void MainSettingWnd::DrawPreviewFrame(const NS_VelkanliveSdk::VideoFrame& frame) {
    // Frames in another format, without data or with a size of zero or less are skipped, as are
    // frames that arrive when the window is no longer alive.
    if (!IsAlive() || frame.format != NS_VelkanliveSdk::VIDEO_FORMAT_ARGB32 || !frame.data || frame.width <= 0 ||
        frame.height <= 0)
        return;
    // A frame whose size says it holds fewer pixels than its dimensions is not drawn.
    if (frame.size > 0 && static_cast<int64_t>(frame.size) < int64_t{frame.width} * frame.height * 4) return;
    auto* canvas = FindChildByName2<BitmapWnd>(kCanvas);
    if (!canvas) return;
    // The bitmap is resized just when the frame's dimensions change, and before DrawBits copies a
    // frame of the new size.
    if (canvas->GetSrcWidth() != frame.width || canvas->GetSrcHeight() != frame.height)
        canvas->ResizeSrc(frame.width, frame.height);
    if (toolkit::SWindow* placeholder = FindChildByName(kSetCam)) placeholder->SetVisible(false, true);
    canvas->DrawBits(frame.data);
}

// ---- Green screen ----

bool MainSettingWnd::IsGreenScreenOn() {
    toolkit::SWindow* ar = FindChildByName(kArCheck);
    return ar && ar->IsChecked();
}

void MainSettingWnd::OnGreenScreenChecked() {
    ConfigStore* runtime = config_ ? config_->MemoryStore() : nullptr;
    auto* pages = FindChildByName2<toolkit::STabCtrl>(kFacePages);
    toolkit::SWindow* strip = FindChildByName(kStrip);
    if (!IsGreenScreenOn()) {
        if (camera_) camera_->ClearGreenScreen();
        if (runtime) {
            // The saved id is cleared along with the selection, so switching the green screen on
            // again starts without a background and not with the last one.
            runtime->SetString(kKeyScreenId, "");
            runtime->SetBool(kKeyArOn, false);
        }
        if (pages) pages->SetCurSel(0);
        if (strip) strip->SetVisible(false, true);
        // Leaves just the entry with an empty id selected, which is the one that stands for no
        // background.
        for (GreenScreenInfo* entry : screenAdapter_->Items()) entry->selected = entry->screenId.empty();
        screenAdapter_->Refresh();
        return;
    }
    if (runtime) runtime->SetBool(kKeyArOn, true);
    if (pages) pages->SetCurSel(1);
    std::vector<GreenScreenInfo*> list;
    if (session_) list = session_->GetGreenScreenList();
    const int width = strip ? strip->GetWindowRect().Width() : 0;
    // Entries that take more than one row of tiles make the strip taller (it stays so for shorter lists).
    if (strip && width > 0 && std::ceil(list.size() * static_cast<double>(kTileSize) / width) > 1) {
        char pos[32];
        std::snprintf(pos, sizeof(pos), kTallStripPos, kTallStripHeight);
        strip->SetAttributeUtf8("pos", pos);
    }
    screenAdapter_->SetData(list);
    if (strip) strip->SetVisible(true, true);

    const std::string saved = runtime ? runtime->Find(kKeyScreenId, "") : std::string();
    GreenScreenInfo* candidate = nullptr;
    for (GreenScreenInfo* entry : screenAdapter_->Items()) {
        // The entry with the empty id is the default. A later entry replaces it if its id was
        // saved and it is still marked as selected; the last match in list order wins.
        if (entry->screenId.empty() || (entry->screenId == saved && entry->selected)) {
            candidate = entry;
        } else {
            entry->selected = false;
        }
    }
    if (candidate) {
        // Marks the tile and applies it to the camera together, so the list and the picture agree
        // after the box is checked.
        candidate->selected = true;
        UseBackground(candidate);
    }
    screenAdapter_->Refresh();
}

// An empty id means no background, so the effect is removed instead of being given an empty path.
void MainSettingWnd::UseBackground(GreenScreenInfo* entry) {
    if (!camera_) return;
    if (entry->screenId.empty()) {
        camera_->ClearGreenScreen();
    } else {
        camera_->SetGreenScreen(entry->localPath, true);
    }
}

void MainSettingWnd::FillTile(GreenScreenInfo* entry, toolkit::SWindow* tile) {
    // Used both by the adapter and by RedrawTile, so it must set the tile from the entry's present
    // state each time.
    tile->SetUserData(reinterpret_cast<uintptr_t>(entry));
    if (auto* thumb = tile->FindChildByName2<toolkit::MyImageMaskWnd>(kTileThumb); thumb && !entry->localThumb.empty())
        thumb->SetImage(base::Utf8ToWide(entry->localThumb));
    if (toolkit::SWindow* ring = tile->FindChildByName(kTileSelected)) ring->SetVisible(entry->selected, true);
    if (toolkit::SWindow* name = tile->FindChildByName(kTileName)) {
        if (!entry->screenName.empty()) name->SetWindowText(base::Utf8ToWide(entry->screenName));
        name->SetAttributeUtf8("colorText", entry->selected ? kColorSelected : kColorNormal);
    }
    if (auto* progress = tile->FindChildByName2<SRoundProgress>(kTileProgress)) {
        progress->SetValue(entry->progress);
        // At progress 0 just the badge shows, at 40 both ring and badge, and at 100 neither.
        progress->SetVisible(entry->progress > 0 && entry->progress < kReady, true);
    }
    if (toolkit::SWindow* badge = tile->FindChildByName(kTileUndowned))
        badge->SetVisible(entry->progress < kReady, true);
}

void MainSettingWnd::RedrawTile(GreenScreenInfo* entry) {
    auto* tiles = FindChildByName2<toolkit::SListView>(kTileList);
    if (!tiles) return;
    const std::vector<GreenScreenInfo*>& items = screenAdapter_->Items();
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] != entry) continue;
        // A row may have no panel at the moment. It is then skipped, and FillTile sets it when the
        // adapter next fills it.
        if (toolkit::SItemPanel* tile = tiles->GetItemPanel(static_cast<int>(i))) FillTile(entry, tile);
    }
}

void MainSettingWnd::OnGreenScreenItemClick(GreenScreenInfo* entry) {
    // Keeps a second click from starting the same download again.
    if (entry->downloading) return;
    if (entry->progress == kReady) {
        // All marks are cleared before the new one is set, so a single tile stays selected.
        // Refresh then redraws the old and the new tile.
        for (GreenScreenInfo* other : screenAdapter_->Items()) other->selected = false;
        entry->selected = true;
        screenAdapter_->Refresh();
        if (ConfigStore* runtime = config_ ? config_->MemoryStore() : nullptr)
            runtime->SetString(kKeyScreenId, entry->screenId);
        UseBackground(entry);
        return;
    }
    // A click that starts a download does not select the background. The user clicks again once it
    // is ready.
    if (entry->progress == 0) StartDownload(entry);
}

void MainSettingWnd::StartDownload(GreenScreenInfo* entry) {
    if (!fileCache_) return;
    // A new list can make the adapter let go of the entry while the transfer runs. The matching
    // Release is at the end of the answer below, on failure as well as success.
    entry->AddRef();  // kept until the download answers
    entry->downloading = true;
    std::weak_ptr<RoomPopup> alive = Alive();
    fileCache_->DownloadFile(
        kCategory, base::Url(entry->pcPath),
        [alive, entry](int code, std::string, SvrFile* file) {
            // The entry is updated even when the window is gone, since its reference keeps it
            // valid. `self` is null in that case and guards just the parts that need the window.
            auto wnd = alive.lock();
            auto* self = static_cast<MainSettingWnd*>(wnd.get());
            entry->downloading = false;
            if (code != 0 || !file) {
                if (self && self->IsGreenScreenOn())
                    PopupTip::Show(kDownloadFailed, PopupTip::kWarning, kToastMs, nullptr);
                // Back to 0, so that the next click tries again.
                entry->progress = 0;
            } else {
                // The room is told once per entry: the flag stays set after the first completed
                // download.
                if (!entry->downloaded) {
                    if (IChatRoom* room = Get<IChatRoom>()) room->ScreenDownloadComplete(entry->screenId, nullptr);
                    entry->downloaded = true;
                }
                entry->localPath = file->GetLocalPath();
                entry->progress = kReady;
            }
            if (self) self->RedrawTile(entry);
            entry->Release();
        },
        [alive, entry](int64_t received, int64_t total, long, void*) {
            auto wnd = alive.lock();
            auto* self = static_cast<MainSettingWnd*>(wnd.get());
            // Closing the window or unchecking the box stops the download: false is returned and
            // the cancellation is logged.
            if (!self || !self->IsGreenScreenOn()) {
                VKLOG_INFO(kTag, kLogCanceled, entry->screenName.c_str(), entry->pcPath.c_str());
                return false;
            }
            // An unknown total shows no percentage.
            if (total <= 0) return true;
            // The division is done in floating point and rounded down: 512 of 2048 bytes gives 25.
            // 0, 1 and 100 are not shown from here; 100 is set by the answer once the file is
            // there.
            const int percent = static_cast<int>(std::floor(received * 100.0 / total));
            if (percent > 1 && percent < kReady) {
                entry->progress = percent;
                self->RedrawTile(entry);
            }
            return true;
        });
}

void MainSettingWnd::OpenHelp() {
    help_ = SHelpPlayWnd::Open(Get<IWndManager>(), GetHwnd());
    if (!help_) return;
    std::weak_ptr<RoomPopup> alive = Alive();
    // When the user closes the help window first, this clears help_, so LeaveEvents does not call
    // Close on a window that is gone.
    help_->destroyHandlers += [alive] {
        if (auto wnd = alive.lock()) static_cast<MainSettingWnd*>(wnd.get())->help_ = nullptr;
    };
}

// ---- Closing ----

void MainSettingWnd::SaveAndClose() {
    ConfigStore* global = config_ ? config_->GlobalStore() : nullptr;
    // Without both drop-downs nothing is saved, but the window closes all the same.
    if (global && FindChildByName(kCameraList) && FindChildByName(kMicList)) {
        global->SetString(kKeyCamera, curCameraId_);
        global->SetString(kKeyMic, curMicId_);
    }
    Close();
}

void MainSettingWnd::LeaveEvents() {
    if (help_) {
        SHelpPlayWnd* help = help_;
        // Cleared before the call, because closing the help window can run the destroy handler,
        // which writes help_ too.
        help_ = nullptr;
        help->Close();
    }
    // Several close paths come through here one after the other. The flag makes sure the listeners
    // are removed just once.
    if (!listening_) return;
    listening_ = false;
    if (session_) session_->GreenScreenChangedEvent -= ScreenListListener{};
    if (av_) {
        av_->OnCameraList -= CameraListListener{};
        av_->OnMicList -= MicListListener{};
    }
}

void MainSettingWnd::ReleaseCamera(Done done) {
    // Set before the request, so that a close path entered later does not ask for the camera to be
    // closed a second time.
    closing_ = true;
    if (!av_) {
        cameraReleased_ = true;
        if (done) done(0, std::string());
        return;
    }
    // Captures no window pointer, as the answer can come after the window is deleted. The camera
    // counts as released whatever the code says, and the code is passed on to `done`.
    av_->CloseCamera([done = std::move(done)](int code, std::string text) {
        cameraReleased_ = true;
        if (done) done(code, text);
    });
}

void MainSettingWnd::Close() {
    LeaveEvents();
    // The owner is made active while this window still exists, so the system does not have to
    // choose another window when it disappears.
    if (win::HWND owner = GetOwnerHwnd(); owner && win::IsWindow(owner)) win::SetActiveWindow(owner);
    if (!closing_) ReleaseCamera(nullptr);
    // This leads to OnWindowGone, where closing_ is already set and the camera is not closed
    // twice. Afterwards the object may no longer be used; the line below writes a static.
    if (IsAlive()) RoomPopup::Close();  // the window is gone when this returns
    closed_ = true;
}

void MainSettingWnd::CloseWithCallback(Done done) {
    LeaveEvents();
    // If the camera is already being given back, `done` is called at once with 0 and does not wait
    // for that answer.
    if (closing_) {
        if (done) done(0, std::string());
    } else {
        ReleaseCamera(std::move(done));
    }
    DropAlive();
    // Posted, so unlike with Close the window still exists when this returns and goes when the
    // message is handled.
    PostMessage(win::WM_CLOSE, 1, 0);
}

void MainSettingWnd::OnWindowGone() {
    // Closed by the registry or the owner rather than by a close path: the camera is given back all the same.
    LeaveEvents();
    // After Close or CloseWithCallback closing_ is already true, and this does nothing more.
    if (!closing_) ReleaseCamera(nullptr);
    closed_ = true;
}
