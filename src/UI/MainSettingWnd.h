// The device settings window opened outside a live: the camera and microphone lists (saved when the user closes with
// "btn_close" or "btn_save"), the chosen camera's preview, the press-and-hold microphone test, the beauty, mirror and
// half-picture comparison settings (at once in the AV service's camera settings) and the green-screen backgrounds,
// downloaded on first use. One per program in the window registry.
//
// Threads: UI thread only. The AV service, the session and the file cache answer on the UI thread; answers that
// arrive after the window closed change nothing, except a camera open, which closes the camera again.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Service/AV/AVTypes.h"
#include "UI/ItemDataProvider.h"
#include "UI/RoomPopup.h"
#include "base/RefObj.h"

class GreenScreenInfo;
class IAVService;
class ICameraSettings;
class IConfig;
class IServerFile;
class IUserSession;
class SHelpPlayWnd;
namespace NS_VelkanliveSdk {
struct VideoFrame;
}
namespace toolkit {
class SWindow;
}

class MainSettingWnd : public RoomPopup {
public:
    // One listed camera or microphone.
    class DevInfo : public base::RefObj {
    public:
        int index = 0;
        std::string id;
        std::string name;
    };
    using Done = std::function<void(int, const std::string&)>;

    static constexpr int kTileSize = 60;
    static constexpr int kTallStripHeight = 80;
    static constexpr int kCompareOn = 50;
    static constexpr int kToastMs = 1500;

    // The registry's factory: a window owned by `owner`, initialised and shown (not centred). Null when it could not
    // be made.
    static MainSettingWnd* CreateWnd(win::HWND owner);
    // False from a window's start until the camera close of its closing has completed.
    static bool IsCameraReleased();

    // Leaves the session's list event, closes the camera, reactivates the owner and closes the window; a second call
    // closes nothing more.
    void Close() override;
    // The close of a forced sign-out: as Close without reactivating the owner; `done` gets the camera close's result
    // and WM_CLOSE is posted.
    void CloseWithCallback(Done done);
    // Draws one local camera frame (32-bit pixels) on the preview; frames of other formats are ignored.
    void DrawPreviewFrame(const NS_VelkanliveSdk::VideoFrame& frame);
    // A camera (or microphone) was added or removed: the chosen one removed outside a room closes the window without
    // saving and names the device; any other change refreshes the list.
    void OnCameraRemoved(const std::string& deviceId, int kind, bool added);
    void OnMicRemoved(const std::string& deviceId, int kind, bool added);

    const std::string& CurCameraId() const { return curCameraId_; }
    const std::string& CurMicId() const { return curMicId_; }
    const std::string& CurMicName() const { return curMicName_; }
    bool IsMicTesting() const { return micTesting_; }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    struct CameraListListener;
    struct MicListListener;
    struct ScreenListListener;

    MainSettingWnd();
    ~MainSettingWnd() override;

    // Class-wide: false from a window's start until its close ran (or it is gone).
    static bool closed_;
    static bool cameraReleased_;

    bool IsAlive() const { return !Alive().expired(); }
    void LoadCameraSettings();
    // Sets every copy of the check box `name` without reacting to it.
    void SetChecks(const char* name, bool checked);
    static std::vector<DevInfo*> MakeItems(const std::list<AVDeviceInfo>& devices);
    static void SetItems(ItemDataProvider<DevInfo>* adapter, const std::vector<DevInfo*>& items);
    void OnCameraList(const std::list<AVDeviceInfo>& devices);
    void OnMicList(const std::list<AVDeviceInfo>& devices);
    void OnCameraClicked(DevInfo* item);
    void OpenCamera(const std::string& id);
    void OnMouseDown(toolkit::CPoint pt);
    void OnMouseUp();
    bool IsGreenScreenOn();
    void OnGreenScreenChecked();
    void UseBackground(GreenScreenInfo* entry);
    void FillTile(GreenScreenInfo* entry, toolkit::SWindow* tile);
    void RedrawTile(GreenScreenInfo* entry);
    void OnGreenScreenItemClick(GreenScreenInfo* entry);
    void StartDownload(GreenScreenInfo* entry);
    void OpenHelp();
    void SaveAndClose();
    void LeaveEvents();
    // Closes the camera once per window; `cameraReleased_` is set when it has closed.
    void ReleaseCamera(Done done);
    void OnWindowGone();

    IAVService* av_ = nullptr;
    ICameraSettings* camera_ = nullptr;
    IConfig* config_ = nullptr;
    IUserSession* session_ = nullptr;
    IServerFile* fileCache_ = nullptr;
    std::shared_ptr<ItemDataProvider<DevInfo>> cameraAdapter_;
    std::shared_ptr<ItemDataProvider<DevInfo>> micAdapter_;
    std::shared_ptr<ItemDataProvider<GreenScreenInfo>> screenAdapter_;
    std::string curCameraId_;
    std::string curMicId_;
    std::string curMicName_;
    bool micTesting_ = false;
    bool loading_ = false;    // controls are set from the camera settings: their events change nothing
    bool listening_ = false;  // the list events of the AV service and the session are subscribed
    bool closing_ = false;    // the camera close of a close path was issued
    SHelpPlayWnd* help_ = nullptr;
};
