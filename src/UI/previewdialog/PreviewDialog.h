// The camera preview ("试镜中") shown before going live or before asking to go live: the local picture with beauty,
// whitening and mirror settings, the green-screen backgrounds of AR mode (downloaded on demand), and the result of
// the network speed test. The controller opens it over a control of the main window and hears the answer through
// the functions it gives.
//
// Threads: UI thread only. Downloads answer on the UI thread; those that arrive after the dialog closed change
// nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UI/UIAccessHostWndImpl.h"
#include "UI/WndBase.h"

class ConfigStore;
class GreenScreenInfo;
class ICameraSettings;
class IWndManager;
class SvrFile;
class SHelpPlayWnd;
namespace NS_VelkanliveSdk {
struct VideoFrame;
}

class PreviewDialog : public UIAccessHostWndImpl<PreviewDialog> {
public:
    // (code, text): 0 the user applies, 2 closed. Answering true drops the function (it is called until then).
    using ResultFunc = std::function<bool(int, const std::string&)>;
    // The answer to the network question: 1 switch networks, 0 go on.
    using NetworkFunc = std::function<void(int)>;

    // Bits of the device flags the controller hands over.
    static constexpr unsigned kSpeedTestRunning = 1u << 0;
    static constexpr unsigned kDevicesReady = 1u << 1;
    static constexpr unsigned kSpeedTestDone = 1u << 2;
    static constexpr unsigned kNetworkGood = 1u << 3;
    // The frame format of the local camera preview.
    static constexpr int kPreviewFrameFormat = 9;
    static constexpr int kNetworkQuestionDelayMs = 100;
    static constexpr int kTileSize = 60;
    static constexpr int kTallBandHeight = 80;

    // The registry's dialog, made as a child of the host window of `ownerControl` when missing.
    static PreviewDialog* OpenFor(IWndManager* registry, toolkit::SWindow* ownerControl);

    // Mode 0 starts the live, other modes ask to go live.
    void Open(int mode, unsigned flags, ResultFunc result, NetworkFunc network);
    // The devices are open: the apply button comes back and a poor network is asked about.
    void OnDevicesReady(unsigned flags, NetworkFunc network);
    // Draws one local video frame (others are ignored).
    void DrawPreviewFrame(const NS_VelkanliveSdk::VideoFrame& frame);
    void Close() override;

    // Bits 1 and 2 set with bit 3 clear.
    static bool IsPoorNetwork(unsigned flags);

    int GetMode() const { return mode_; }
    bool IsOpen() const { return self_ != nullptr; }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    // Runs the green-screen list event for the dialog that subscribed it; a dialog removes only its own.
    struct ListListener {
        std::weak_ptr<PreviewDialog> dlg;
        void operator()() const;
    };
    struct Tile {
        GreenScreenInfo* info;  // counted
        toolkit::SWindow* wnd;  // null once destroyed
    };

    explicit PreviewDialog(toolkit::SWindow* ownerControl);
    ~PreviewDialog() override;

    void Finish(int code, const std::string& text);
    void AskNetwork(unsigned flags);
    bool IsArOn();
    void OnArClicked();
    void ApplySelected();
    void LoadTiles();
    void ReleaseTiles();
    void BuildTiles();
    void FillTile(const Tile& tile);
    void OnTileClicked(GreenScreenInfo* info);
    void StartDownload(GreenScreenInfo* info);
    bool OnDownloadProgress(GreenScreenInfo* info, int64_t done, int64_t total);
    void OnDownloadDone(GreenScreenInfo* info, int code, SvrFile* file);
    void SelectOnly(GreenScreenInfo* info);
    void UseBackground(GreenScreenInfo* info);
    Tile* TileOf(toolkit::SWindow* control);
    Tile* TileOf(GreenScreenInfo* info);
    void OpenHelp();
    win::HWND OwnerHost() const;
    void Show(const char* name, bool show);
    void RemoveListListener();

    toolkit::SWindow* ownerControl_;  // not owned
    std::shared_ptr<PreviewDialog> self_;
    ICameraSettings* camera_ = nullptr;
    ConfigStore* config_ = nullptr;
    int mode_ = 0;
    ResultFunc result_;
    NetworkFunc network_;
    std::vector<Tile> tiles_;
    bool listening_ = false;
    bool loading_ = false;  // controls are being set from the settings: their events change nothing
    SHelpPlayWnd* help_ = nullptr;
};
