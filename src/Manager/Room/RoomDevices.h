// The user's own devices and the network checks of a room: the device-list check, opening camera and microphone
// before the camera push, closing shares, media, accompaniment and microphone in one joined step, the open request
// of the audio/video service, the failure box that names a device, and the speed test (echo time, test download,
// upload token, timed upload) whose results go to the main window's indicators and the pre-live preview.
//
// Threads: UI thread only (checked in debug builds); the speed test's ping runs on a pool thread and hands its
// average back to the UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Manager/Room/IRoomDevices.h"
#include "Util/ping.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

class IRoomHost;
class ITrd;

class RoomDevices : public IRoomDevices {
public:
    explicit RoomDevices(IRoomHost& host);
    RoomDevices(const RoomDevices&) = delete;
    RoomDevices& operator=(const RoomDevices&) = delete;
    ~RoomDevices();

    // IRoomDevices.
    void CheckDevicesList(int what, ResultCallback done) override;
    void OpenDevices(int flags, ResultCallback done) override;
    void CloseDevices(int flags, ResultCallback done) override;
    void ShowFailureBox(const std::wstring& text, ResultCallback followUp) override;
    const wchar_t* DeviceFailureText(int code) const override;
    bool IsOpeningDevices() const override { return m_bOpeningDevices; }
    void StopSpeedTest() override;
    bool IsSpeedTesting() const override { return m_bSpeedTesting; }
    unsigned PreviewFlags() const override;
    std::function<void(int)> PreviewNetworkChoice() override;
    void ResetNetworkChecks() override;

    // Event handlers (bound by the controller): the audio/video service's request to open the own devices, and the
    // room's periodic notice that starts a speed test.
    void OnOpenDevices(bool withCamera);
    void OnSpeedTest();

private:
    friend class LiveRoomManagerTestPeer;

    // One chain's stop request and the bytes its upload reported; shared with the chain's stages on every thread.
    struct SpeedTestRun {
        std::atomic<bool> stop{false};
        std::atomic<int64_t> uploaded{0};
    };
    using SpeedTestRunPtr = std::shared_ptr<SpeedTestRun>;
    using PingProbe = std::function<int(int, char**, const PingCallback&)>;
    using DownloadDone = std::function<void(int, std::string, std::string)>;
    using TokenDone = std::function<void(int, std::string, std::string, std::string, std::string)>;
    using UploadDone = std::function<void(int, std::string, double)>;
    // The configured test address (download or upload), else one on the application host; "" without either.
    std::string SpeedTestUrl(bool upload) const;
    // Ends `run` when it is the running chain.
    void EndSpeedTest(const SpeedTestRunPtr& run);
    // Pool thread: the probe's average echo time (time-outs count 500; -1 when no echo was measured) goes to the UI
    // thread through `trd`.
    static void OnPingTest(const SpeedTestRunPtr& run, const PingProbe& probe, const std::string& host, ITrd* trd,
                           std::function<void(int)> done);
    void OnPingResult(const SpeedTestRunPtr& run, int average);
    void OnDownLoad(const SpeedTestRunPtr& run, DownloadDone done);
    void OnApplyStoreInfo(const SpeedTestRunPtr& run, TokenDone done);
    void OnUploadMutiPost(const SpeedTestRunPtr& run, const std::string& path, const std::string& key,
                          const std::string& token, const std::string& requestId, UploadDone done);
    void OnSpeedTestResult(const SpeedTestRunPtr& run, int average, double rate);

    IRoomHost& host_;
    base::ThreadChecker thread_;

    bool m_bOpeningDevices = false;
    SpeedTestRunPtr m_speedTest;  // the running speed test, null when none
    PingProbe m_pingProbe;        // tests replace the ICMP probe
    bool m_bSpeedTesting = false;
    bool m_bPreviewFlag1 = true;
    bool m_bSpeedTested = false;
    bool m_bNetworkGood = false;
    base::WeakToken alive_;  // last: completions check it before touching the object
};
