// The room's network speed test: the echo time to the test file's host, a test download, an upload
// token and a timed upload of the downloaded file. The results go to the main window's network indicators and to the
// pre-live preview's network flags.
//
// One chain runs at a time. Each chain owns its stop flag and byte counter (SpeedTestRun), shared with its stages
// on the pool, the SDK's thread and the UI thread; a stop reaches only the running chain, and nothing of an old chain
// touches a new one. Every end of a chain clears m_bSpeedTesting.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/RoomDevices.h"
#include "Manager/Room/RoomServices.h"
#include "Service/AV/IAVService.h"
#include "Service/App/IApp.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Http/IHttpClient.h"
#include "Service/Thread/ITrd.h"
#include "Service/Timer/ITimer.h"
#include "UI/View/IRoomView.h"
#include "UI/previewdialog/PreviewDialog.h"
#include "Util/FileUtil.h"
#include "Util/Log.h"
#include "Util/ping.h"
#include "base/SecretMask.h"
#include "base/Url.h"
#include "base/UrlParam.h"
#include "win/Clock.h"

namespace {

constexpr const char* kTag = "SpeedTest";
constexpr char kKeyDownloadUrl[] = "speedTest.downloadUrl";
constexpr char kKeyUploadUrl[] = "speedTest.uploadUrl";
constexpr char kKeyTokenWait[] = "speedTest.tokenWaitMs";
constexpr char kKeyAppHost[] = "server.quibra.app.host";
constexpr char kDownloadPath[] = "/qblive/upload/networkDownloadTest.mp4";
constexpr char kLocalName[] = "QuibraSpeedTest.mp4";
constexpr int kTokenWaitMs = 10000;
constexpr int kTransferTimeoutSec = 10;
constexpr int64_t kUploadWindowMs = 10000;
constexpr int kTickMs = 1000;
constexpr int kGoodLatencyBelowMs = 400;
constexpr int kGoodUploadRate = 500;
constexpr int kNoEcho = -1;

double Truncate2(double value) { return std::trunc(value * 100) / 100; }

}  // namespace

std::string RoomDevices::SpeedTestUrl(bool upload) const {
    ConfigStore* global = host_.Services().config ? host_.Services().config->GlobalStore() : nullptr;
    const std::string configured = global ? global->Find(upload ? kKeyUploadUrl : kKeyDownloadUrl, "") : "";
    if (!configured.empty()) return configured;
    const std::string host = global ? global->Find(kKeyAppHost, "") : "";
    if (host.empty()) return "";
    return "https://" + host + (upload ? "/" : kDownloadPath);
}

void RoomDevices::OnSpeedTest() {
    thread_.Check();
    if (m_speedTest) {
        VKLOG_INFO(kTag, "speed test still running");
        return;
    }
    auto run = std::make_shared<SpeedTestRun>();
    m_speedTest = run;
    m_bSpeedTesting = true;
    base::Url download;
    download.Parse(SpeedTestUrl(false));
    const std::string host = download.GetHost();
    if (!host_.Services().trd) {
        EndSpeedTest(run);
        return;
    }
    ITrd* trd = host_.Services().trd;
    const PingProbe probe = m_pingProbe ? m_pingProbe : PingProbe(::ping);
    const bool posted = trd->Post(
        ITrd::kPoolThread,
        [this, run, probe, host, trd, alive = alive_.Token()](void*) {
            VKLOG_INFO(kTag, "---in ping----\n");
            OnPingTest(run, probe, host, trd, [this, run, alive](int average) {
                if (alive.IsValid()) OnPingResult(run, average);
            });
        },
        nullptr);
    if (!posted) EndSpeedTest(run);
}

void RoomDevices::StopSpeedTest() {
    thread_.Check();
    if (m_speedTest) m_speedTest->stop = true;
    m_speedTest.reset();
    m_bSpeedTesting = false;
}

void RoomDevices::EndSpeedTest(const SpeedTestRunPtr& run) {
    if (m_speedTest != run) return;  // stopped, or a newer chain runs
    m_speedTest.reset();
    m_bSpeedTesting = false;
    // The preview holds its start button back while the test runs: every end gives it back, with a result or without
    // one (a refused token, a failed download), and only a result can bring the question about a poor network.
    if (PreviewDialog* preview = host_.PreviewDlg()) preview->OnDevicesReady(PreviewFlags(), PreviewNetworkChoice());
}

// Pool thread: touches nothing of the controller; the average goes to the UI thread.
void RoomDevices::OnPingTest(const SpeedTestRunPtr& run, const PingProbe& probe, const std::string& host, ITrd* trd,
                             std::function<void(int)> done) {
    uint64_t sum = 0;
    unsigned kept = 0;
    std::string program;
    std::string target = host;
    char* argv[] = {program.data(), target.data()};
    probe(2, argv, [&](int ms, int& stop) {
        if (run->stop) {
            VKLOG_INFO(kTag, "ping is interrupt");
            stop = 1;
        } else if (ms >= 0) {
            // The probe reports -1 after each request it sent; an echo under a millisecond (a near server) is 0 ms
            // and counts as one.
            sum += static_cast<unsigned>(ms);
            ++kept;
        }
    });
    if (run->stop) {
        VKLOG_INFO(kTag, "ping is interrupt");
        return;
    }
    // Without an echo nothing was measured: -1, which the status bar shows as no figure.
    const int average = kept > 0 ? static_cast<int>(sum / kept) : kNoEcho;
    trd->Post(
        ITrd::kUiThread, [done, average](void*) { done(average); }, nullptr);
}

void RoomDevices::OnPingResult(const SpeedTestRunPtr& run, int average) {
    thread_.Check();
    if (run->stop || m_speedTest != run) return;
    if (IRoomView* view = host_.View()) view->Toolbar().SetNetworkLatency(average);
    VKLOG_INFO(kTag, "----in download----");
    OnDownLoad(run, [this, run, average, alive = alive_.Token()](int, std::string, std::string path) {
        if (!alive.IsValid()) return;
        VKLOG_INFO(kTag, "----in apply token---");
        OnApplyStoreInfo(run, [this, run, average, path, alive](int, std::string, std::string key, std::string token,
                                                                std::string requestId) {
            if (!alive.IsValid()) return;
            VKLOG_INFO(kTag, "-----in upload-----");
            OnUploadMutiPost(run, path, key, token, requestId,
                             [this, run, average, alive](int, std::string, double rate) {
                                 if (alive.IsValid()) OnSpeedTestResult(run, average, rate);
                             });
        });
    });
}

void RoomDevices::OnDownLoad(const SpeedTestRunPtr& run, DownloadDone done) {
    base::Url url;
    url.Parse(SpeedTestUrl(false));
    const std::string path = host_.Services().app ? host_.Services().app->GetTempDir() + "/" + kLocalName : "";
    if (!host_.Services().httpClient || path.empty() || url.GetHost().empty()) {
        EndSpeedTest(run);
        return;
    }
    // A file of an earlier run goes first; a link is removed, never what it points to.
    if (FileUtil::IsFileExist(path)) std::remove(path.c_str());
    auto progress = [run](int64_t, int64_t, long, void*) {
        if (!run->stop) return true;
        VKLOG_INFO(kTag, "download is interrupt");
        return false;
    };
    auto completion = [this, run, path, done, alive = alive_.Token()](int code, const std::string& text) {
        if (!alive.IsValid()) return;
        if (run->stop) {
            VKLOG_INFO(kTag, "download is interrupt");
            EndSpeedTest(run);
            return;
        }
        if (!FileUtil::IsFileExist(path)) {
            EndSpeedTest(run);
            return;
        }
        done(code, text, path);
    };
    VKLOG_INFO(kTag, "download %s", base::MaskSecrets(url.ToString()).c_str());
    if (!host_.Services().httpClient->Download(url, "", path, completion, progress, kTransferTimeoutSec))
        EndSpeedTest(run);
}

void RoomDevices::OnApplyStoreInfo(const SpeedTestRunPtr& run, TokenDone done) {
    if (!host_.Services().av || !host_.Services().trd || !host_.Services().timer) {
        EndSpeedTest(run);
        return;
    }
    // The token arrives on the SDK's thread; its handling hops to the UI thread. A token that does not come in time
    // ends the chain as an empty one does, and a late answer is ignored.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    ConfigStore* global = host_.Services().config ? host_.Services().config->GlobalStore() : nullptr;
    const int waitMs = global ? global->GetInt(kKeyTokenWait, kTokenWaitMs) : kTokenWaitMs;
    const uint64_t timer =
        host_.Services().timer->SetOnceTimer(waitMs, [this, run, answered, alive = alive_.Token()](uint64_t) {
            if (!alive.IsValid() || answered->exchange(true)) return;
            VKLOG_INFO(kTag, "get sdk token is invalid");
            EndSpeedTest(run);
        });
    ITrd* trd = host_.Services().trd;
    host_.Services().av->GetFileUploadToken([this, trd, run, answered, timer, done, alive = alive_.Token()](
                                                std::string key, std::string token, std::string requestId) {
        trd->Post(
            ITrd::kUiThread,
            [=, this](void*) {
                if (!alive.IsValid() || answered->exchange(true)) return;
                if (host_.Services().timer) host_.Services().timer->KillTimer(timer);
                if (run->stop) {
                    VKLOG_INFO(kTag, "get sdk token is interrupt");
                    EndSpeedTest(run);
                } else if (key.empty() || token.empty() || requestId.empty()) {
                    VKLOG_INFO(kTag, "get sdk token is invalid");
                    EndSpeedTest(run);
                } else {
                    done(0, "", key, token, requestId);
                }
            },
            nullptr);
    });
}

void RoomDevices::OnUploadMutiPost(const SpeedTestRunPtr& run, const std::string& path, const std::string& key,
                                   const std::string& token, const std::string& requestId, UploadDone done) {
    base::Url url;
    url.Parse(SpeedTestUrl(true));
    if (!host_.Services().httpClient || url.GetHost().empty()) {
        EndSpeedTest(run);
        return;
    }
    url.SetEscapeParams(true);
    url.AddParam({"key", key});
    url.AddParam({"token", token});
    url.AddParam({"requestid", requestId});
    url.AddParam({"type", "xupload"});
    run->uploaded = 0;
    const uint64_t start = win::NowMs();
    auto elapsed = [start] { return std::max<int64_t>(1, static_cast<int64_t>(win::NowMs() - start)); };
    auto progress = [run](int64_t sent, int64_t, long, void*) {
        if (run->stop) {
            VKLOG_INFO(kTag, "upload is interrupt");
            return false;
        }
        run->uploaded = sent;
        return true;
    };
    auto completion = [this, run, done, elapsed, alive = alive_.Token()](int code, const std::string& text) {
        if (!alive.IsValid()) return;
        if (run->stop) {
            VKLOG_INFO(kTag, "upload is interrupt");
            EndSpeedTest(run);
            return;
        }
        const int64_t took = elapsed();
        if (code == 0) {
            done(0, text, Truncate2(static_cast<double>(run->uploaded) / took));
            return;
        }
        if (took >= kUploadWindowMs) {
            done(code, text, Truncate2(static_cast<double>(run->uploaded) / kUploadWindowMs));
            return;
        }
        // A failed upload reports the rate over ten seconds in all.
        if (!host_.Services().timer) {
            EndSpeedTest(run);
            return;
        }
        const int ticks = static_cast<int>(kUploadWindowMs / kTickMs - took / kTickMs);
        VKLOG_INFO(kTag, "upload failed: %d, rate in %d s", code, ticks);
        auto timerId = std::make_shared<uint64_t>(0);
        *timerId = host_.Services().timer->SetTimer(
            kTickMs, ticks,
            [this, run, timerId, alive](uint64_t) {
                if (!alive.IsValid() || !run->stop) return;
                VKLOG_INFO(kTag, "upload is interrupt");
                if (host_.Services().timer) host_.Services().timer->KillTimer(*timerId);
                EndSpeedTest(run);
            },
            [run, done, elapsed, code, text] {
                if (!run->stop) done(code, text, Truncate2(static_cast<double>(run->uploaded) / elapsed()));
            });
    };
    VKLOG_INFO(kTag, "upload %s", base::MaskSecrets(url.ToString()).c_str());
    if (!host_.Services().httpClient->UploadFileMutiPost(url, path, completion, progress, kTransferTimeoutSec))
        EndSpeedTest(run);
}

void RoomDevices::OnSpeedTestResult(const SpeedTestRunPtr& run, int average, double rate) {
    thread_.Check();
    if (m_speedTest != run) return;
    const int rounded = static_cast<int>(rate);
    if (IRoomView* view = host_.View()) view->Toolbar().SetUploadSpeed(rounded);
    m_bSpeedTested = true;
    if (average < kGoodLatencyBelowMs && rounded >= kGoodUploadRate) m_bNetworkGood = true;
    EndSpeedTest(run);
}

unsigned RoomDevices::PreviewFlags() const {
    return (m_bSpeedTesting ? PreviewDialog::kSpeedTestRunning : 0u) |
           (m_bPreviewFlag1 ? PreviewDialog::kDevicesReady : 0u) |
           (m_bSpeedTested ? PreviewDialog::kSpeedTestDone : 0u) | (m_bNetworkGood ? PreviewDialog::kNetworkGood : 0u);
}

std::function<void(int)> RoomDevices::PreviewNetworkChoice() {
    return [this, alive = alive_.Token()](int choice) {
        if (alive.IsValid()) m_bPreviewFlag1 = choice == 1;
    };
}

void RoomDevices::ResetNetworkChecks() {
    thread_.Check();
    m_bSpeedTested = false;
    m_bNetworkGood = false;
    m_bPreviewFlag1 = true;
}
