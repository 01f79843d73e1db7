// The RTMP stream output: connect thread, send thread, packet intake and the libobs callbacks.
#include "module/obs-outputs/RtmpStream.h"

#include <obs-avc.h>
#include <obs-module.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "base/StrUtil.h"
#include "common/KeyValueStore.h"
#include "common/ObsExt.h"
#include "module/obs-outputs/FlvMux.h"
#include "module/obs-outputs/NetIf.h"
#include "module/obs-outputs/PacketBuffer.h"
#include "module/obs-outputs/RtmpConnection.h"
#include "module/obs-outputs/SendSemaphore.h"
#include "util/OnairLog.h"
#include "win/Clock.h"
#include "win/Event.h"
#include "win/ThreadGroup.h"

// Runs an RTMP push for libobs, from the start request to the stop report. Start launches the
// connect thread, which reads the settings, connects, writes the metadata and begins data capture;
// Data then copies encoder packets into the buffer, and the send thread muxes and writes them. The
// connect thread holds connectMutex_ for its whole run, so the send thread it starts waits for
// that lock before its first pass. Stop and the destructor use stopping_, stopEvent_, connecting_
// and active_ to tell which thread is running and how to end it.
#define LOG_UPDATE "rtmp stream update. #config - encrypt:%d"
#define LOG_INVOKE_STOP_1 "rtmp stream is invoke stop!!! so return. #1"
#define LOG_INVOKE_STOP_2 "rtmp stream is invoke stop!!! so return. #2"
#define LOG_INVOKE_STOP_3 "rtmp stream is invoke stop!!! so return. #3"
#define LOG_START "rtmp stream start..."
#define LOG_CANNOT_BEGIN "obs output can begin data capture fail!!!"
#define LOG_INIT_ENCODERS "obs output initialize encoders fail!!!"
#define LOG_WAIT_CAPTURE_END "reconnect start waits for the previous data capture to end."
#define LOG_START_DONE "rtmp stream start done. #start connect thread (ret:%d)"
#define LOG_ENTER_CONNECT "enter connect thread."
#define LOG_INIT_CONNECT_FAIL "#connect_thread init connect fail!!!"
#define LOG_CONNECT_FAILED "Connection to %s failed: %d"
#define LOG_EXIT_CONNECT "exit connect thread."
#define LOG_ALREADY_STOP_JOIN "#init_connect > already stop, so join send thread."
#define LOG_FREEING "Freeing %d remaining packets"
#define LOG_NO_SERVICE "#init_connect get service fail !!!"
#define LOG_URL_EMPTY "URL is empty"
#define LOG_CONNECTING "Connecting to RTMP URL %s..."
#define LOG_SETUP_URL_FAIL "rtmp setup url fail."
#define LOG_BINDING "Binding to IPv%d"
#define LOG_TRACK_SKIPPED "track %d: one stream per connection, its %s is not sent"
#define LOG_INTERFACE "Interface: %s (%s, %lu mbps)"
#define LOG_CONNECT_FAIL "rtmp connect fail."
#define LOG_CONNECT_STREAM_FAIL "rtmp connect stream fail."
#define LOG_STOP_INVOKED "warn rtmp stop invoke!!! so return."
#define LOG_CONNECTED "Connection to %s successful"
#define LOG_SEND_THREAD_FAIL "Failed to create send thread"
#define LOG_SEND_META "while send meta data ..."
#define LOG_META_FAIL "Disconnected while attempting to connect to server."
#define LOG_ALREADY_STOPPING "already stopping, so exit init send."
#define LOG_ALREADY_STOPPING_2 "already stopping, so exit init send.#2"
#define LOG_INIT_SEND_OK "init rtmp send success."
#define LOG_MAX_PACKETS "reach max encoder packet for send. #notify droping"
#define LOG_STATS "add packet > audio:%llu video:%llu total:%lu audio_noise:%llu ### source_type:%d"
#define LOG_ENTER_SEND "enter sendthread ..."
#define LOG_STOPPING_EXIT "rtmp stream is stopping, so exit!"
#define LOG_SHUTDOWN "rtmp# sendthread-> shutdown publish stream >stop_ts:%lld."
#define LOG_HEADERS_FAIL "rtmp# sendthread-> send publish stream headers fail!"
#define LOG_PACKET_FAIL "rtmp# sendthread-> send stream packet fail!"
#define LOG_WRITE_SLOW "time to write rtmp data, is too long!  ms:%lld"
#define LOG_DISCONNECTED "Disconnected from %s"
#define LOG_USER_STOPPED "User stopped the stream"
#define LOG_EXIT_SEND "exit send thread."
#define LOG_RECV_ERROR "[rtmp stream: '%s'] recv error: %d (%d bytes)"
#define LOG_STOPPING "rtmp stream stoping..."
#define LOG_ALREADY_STOP "rtmp stream already stop. so return"
#define LOG_JOIN_CONNECT_1 "pthread join connect thread. #1"
#define LOG_JOIN_SEND_1 "pthread join send thread. #1"
#define LOG_STOP_DONE "rtmp stream stop done."
#define LOG_DESTROY_START "start rtmp stream destroy."
#define LOG_JOIN_SEND "pthread join send thread."
#define LOG_JOIN_CONNECT_2 "pthread join connect thread. #2"
#define LOG_JOIN_SEND_2 "pthread join send thread. #2"
#define LOG_DESTROY_DONE "rtmp stream destroy done."
#define LOG_NO_MEDIA "no media to send in %llu ms, the push ends."
#define LOG_UNITS_DROPPED "too many video units wait for a picture: the oldest is dropped"

namespace rtmp_output {

const char* const kAudioHeaderMaskKey = "vksdk.rtmpAudioHeaderMask";
const char* const kMediaWaitKey = "vksdk.push.mediaWaitMs";
const char* const kSignalMediaSent = "media_sent";

namespace {

constexpr char kOptDropThreshold[] = "drop_threshold_ms";
constexpr char kOptPframeDropThreshold[] = "pframe_drop_threshold_ms";
constexpr char kOptMaxShutdownTime[] = "max_shutdown_time_sec";
constexpr char kOptBindIp[] = "bind_ip";
constexpr char kOptIsEncrypt[] = "is_encrypt";
constexpr char kBindDefault[] = "default";
constexpr char kFlashVersion[] = "FMLE/3.0 (compatible; FMSc/1.0)";
constexpr char kConnectThreadName[] = "rtmp-stream: connect_thread";
constexpr char kSendThreadName[] = "rtmp-stream: send_thread";
constexpr char kTextName[] = "RTMPStream";
constexpr char kTextDropThreshold[] = "RTMPStream.DropThreshold";
constexpr char kTextBindIp[] = "RTMPStream.BindIP";
constexpr char kTextDefault[] = "Default";
constexpr char kSignalDeactivate[] = "deactivate";
constexpr char kMediaSentDecl[] = "void media_sent(ptr output)";
constexpr char kOutputParam[] = "output";

constexpr int64_t kDefaultDropMs = 700;
// Exactly 200 ms above the B-frame default, the least gap PacketBuffer::PframeThresholdMs allows,
// so the defaults pass through it unchanged.
constexpr int64_t kDefaultPframeDropMs = 900;
constexpr int64_t kDefaultShutdownSec = 30;
// Bounds how long an idle send thread takes to notice a stop that does not post the semaphore,
// which is the case for a stop with a time stamp.
constexpr uint64_t kSendWaitMs = 200;
constexpr uint64_t kSlowWriteMs = 1000;
constexpr uint64_t kFpsPeriodMs = 1000;
constexpr uint64_t kVideoSentWrap = 999'999'999;
// How long a reconnect start waits for libobs to end the previous data capture (its encoders stop first).
constexpr uint64_t kCaptureEndWaitMs = 10'000;
// libobs clears the output's active flag just after its "deactivate" signal and gives no notice of it: a check that
// still fails after the signal is repeated this often, and one whose signal came before the start looked at most
// this often.
constexpr uint64_t kCaptureEndRecheckMs = 10;
constexpr uint64_t kCaptureEndFallbackMs = 250;
constexpr int64_t kDefaultMediaWaitMs = 10'000;
// Units waiting for the next picture beyond this are dropped, oldest first.
constexpr size_t kMaxQueuedUnits = 64;
// The low five bits of a NAL unit's first byte hold its type: 0x65 gives 5, an IDR slice, and 0x41
// gives 1.
constexpr uint8_t kNalTypeMask = 0x1F;
constexpr uint8_t kFirstSliceType = 1;  // coded slice of a non-IDR picture
constexpr uint8_t kLastSliceType = 5;   // coded slice of an IDR picture

std::mutex g_decoratorMutex;
test::SinkDecorator g_decorator;

void LogTrackSkipped(size_t track, const char* what) { ONAIR_LOGD(LOG_TRACK_SKIPPED, static_cast<int>(track), what); }

// Where the first coded slice of an Annex B access unit begins (its start code), or `size` when it has none.
size_t FirstSliceStart(const uint8_t* data, size_t size) {
    // For 00 00 00 01 09 10 00 00 00 01 65 the scan meets type 9 at index 1 and goes on, then type
    // 5 at index 7. The byte at index 6 is zero, so the answer is 6.
    for (size_t i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        const uint8_t type = data[i + 3] & kNalTypeMask;
        // A zero ahead of the three-byte start code makes it the four-byte form. It has to stay
        // with its slice, or units inserted at the returned position would split it.
        if (type >= kFirstSliceType && type <= kLastSliceType) return i > 0 && data[i - 1] == 0 ? i - 1 : i;
        // Together with the loop's own step this lands on the unit's header byte, past the start
        // code.
        i += 2;
    }
    return size;
}

}  // namespace

// Counts up to 999,999,999, whose successor is 0.
uint64_t NextVideoSentCount(uint64_t count) { return count >= kVideoSentWrap ? 0 : count + 1; }

namespace test {
void SetSinkDecorator(SinkDecorator decorator) {
    // InitSend copies the decorator under the same lock, so a replacement applies to connections
    // that reach InitSend afterwards.
    std::lock_guard<std::mutex> lock(g_decoratorMutex);
    g_decorator = std::move(decorator);
}
}  // namespace test

namespace {

// One output record: see RtmpStream.h for its threads and locks.
class RtmpStream {
public:
    explicit RtmpStream(obs_output_t* output);
    ~RtmpStream();
    RtmpStream(const RtmpStream&) = delete;
    RtmpStream& operator=(const RtmpStream&) = delete;

    void Update(obs_data_t* settings);
    bool Start();
    void Stop(uint64_t ts);
    void Data(encoder_packet* packet);
    void QueueVideoUnit(std::vector<uint8_t> unit);

    uint64_t TotalBytes() const { return totalBytes_.load(); }
    uint64_t VideoSentCounts() const { return videoSent_.load(); }
    int VideoSentFps() const { return sentFps_.load(); }
    int DroppedFrames() const { return buffer_.DroppedFrames(); }
    float Congestion() const { return buffer_.Congestion(); }
    size_t UnjoinedThreads() const { return connectThreads_.Unjoined() + sendThreads_.Unjoined(); }

private:
    // The stop libobs waits for (its stopping event): every report of one goes through these two.
    void ReportStop(int code);
    void EndCapture();
    // The output's "media_sent" signal: the first media tag of a connection went out.
    void SignalMediaSent();
    // The access unit of a video packet with the queued units ahead of its first slice; empty when none wait.
    std::vector<uint8_t> WithQueuedUnits(const encoder_packet& packet);
    void ConnectThread();
    // Waits (bounded) until libobs lets data capture begin again, then initialises the encoders; false when a stop
    // came, the wait ran out or the encoders failed (the failure is signalled).
    bool AwaitCaptureEnd();
    void WakeCaptureWait();
    static void OnDeactivate(void* data, calldata_t* params);
    bool InitConnect();
    int TryConnect();
    int InitSend();
    void SendThread();
    bool SendHeaders();
    bool SendVideoHeader();
    bool SendAudioHeader(obs_encoder_t* encoder, size_t track);
    // Drains the socket, writes one tag; false on failure.
    bool WriteTag(const encoder_packet& packet, bool isHeader, size_t track);
    bool StopUnderway() const { return stopEvent_.IsSignalled(); }
    void LogInterface(const std::string& host, const netif::BindAddress& bind);
    // A new connection unless a stop or destroy came first.
    bool MakeConnection();
    void DropConnection();
    // Ends a connect that blocks on the network (a stop or destroy came while connecting).
    void AbortConnecting();
    std::string OutputName() const;

    obs_output_t* const output_;
    PacketBuffer buffer_;
    // Start takes it briefly, the connect thread for its whole run and the send thread for its
    // loop apart from short gaps, so the two threads do not write to the sink at the same time.
    std::mutex connectMutex_;  // the connect lock
    std::atomic<bool> connecting_{false};
    std::atomic<bool> active_{false};
    // Set by the send thread when the headers or a packet cannot be written; Data then turns
    // packets away until InitConnect clears it for the next connection.
    std::atomic<bool> disconnected_{false};
    // Raised by Stop or the destructor and not set back, so an output that was asked to stop
    // refuses a later Start.
    std::atomic<bool> stopping_{false};
    std::atomic<bool> sendAbandoned_{false};  // the connect thread gave the send thread up before sending began
    std::atomic<bool> stopReported_{false};   // a stop was reported since the last stop request
    bool headersSent_ = false;                // send thread only
    uint64_t mediaWaitMs_ = 0;                // written by the connect thread before the send thread starts
    win::ThreadGroup connectThreads_{kConnectThreadName};
    win::ThreadGroup sendThreads_{kSendThreadName};
    SendSemaphore sendSem_;
    win::Event stopEvent_{true, false};
    // The time of the stop request in microseconds; a stop at once stores 0, and Stop then waits
    // for the send thread.
    std::atomic<uint64_t> stopTsUsec_{0};

    // A reconnect start that came while libobs was still ending the previous data capture (connect lock).
    bool awaitCaptureEnd_ = false;
    std::mutex captureMutex_;           // guards deactivations_
    win::TimedCondition captureEnded_;  // the output's "deactivate" signal, a stop or a destroy
    uint64_t deactivations_ = 0;
    uint64_t deactivationsAtStart_ = 0;  // connect lock

    // Written by the connect thread before the send thread starts.
    std::string path_;
    // These texts are members rather than locals because librtmp keeps pointers into them while
    // the connection is in use.
    std::string key_;
    std::string username_;
    std::string password_;
    std::string flashVersion_{kFlashVersion};
    std::string bindIp_;

    std::mutex connectionMutex_;  // guards connection_ and sink_ against AbortConnecting
    std::unique_ptr<RtmpConnection> connection_;
    // Declared after connection_, so it is destroyed first: the decorator is built around a
    // reference to the connection.
    std::unique_ptr<IFlvSink> decorated_;
    // Points at the decorator when there is one, else at the connection, and owns neither.
    IFlvSink* sink_ = nullptr;

    std::mutex unitsMutex_;
    std::deque<std::vector<uint8_t>> units_;  // Annex B units for the next picture

    std::atomic<uint64_t> totalBytes_{0};
    std::atomic<uint64_t> videoSent_{0};
    std::atomic<int> sentFps_{0};
};

RtmpStream::RtmpStream(obs_output_t* output) : output_(output) {
    RtmpConnection::InstallLog();
    obs_output_add_drop_signal(output_);
    // Declared during creation, so the signal exists by the time a client can get hold of the
    // finished output and connect to it.
    signal_handler_add(obs_output_get_signal_handler(output_), kMediaSentDecl);
    signal_handler_connect(obs_output_get_signal_handler(output_), kSignalDeactivate, OnDeactivate, this);
}

void RtmpStream::ReportStop(int code) {
    // Set before the signal, so that Stop cannot find the flag down after libobs has been told and
    // send a second report.
    stopReported_ = true;
    obs_output_signal_stop(output_, code);
}

void RtmpStream::EndCapture() {
    stopReported_ = true;
    obs_output_end_data_capture(output_);
}

void RtmpStream::SignalMediaSent() {
    uint8_t stack[128];
    calldata_t params;
    // The parameters live in this stack buffer for the length of the signal call; a handler that
    // needs them later has to copy them.
    calldata_init_fixed(&params, stack, sizeof(stack));
    calldata_set_ptr(&params, kOutputParam, output_);
    signal_handler_signal(obs_output_get_signal_handler(output_), kSignalMediaSent, &params);
}

void RtmpStream::OnDeactivate(void* data, calldata_t* params) {
    (void)params;
    auto* self = static_cast<RtmpStream*>(data);
    std::lock_guard<std::mutex> lock(self->captureMutex_);
    // A count rather than a flag: AwaitCaptureEnd compares it with the last value it saw, so a
    // signal that came before it began to wait is not lost.
    ++self->deactivations_;
    self->captureEnded_.NotifyAll();
}

void RtmpStream::WakeCaptureWait() {
    // The lock matters although no guarded field changes: without it the wake could fall between
    // the waiter's look at stopping_ and its sleep, and be missed.
    std::lock_guard<std::mutex> lock(captureMutex_);
    captureEnded_.NotifyAll();
}

void RtmpStream::Update(obs_data_t* settings) {
    const bool encrypt = obs_data_get_bool(settings, kOptIsEncrypt);
    ONAIR_LOGI(LOG_UPDATE, encrypt ? 1 : 0);
    // An update applies the encryption flag alone. Thresholds and the bind address are read by
    // InitConnect, so a change to them takes effect with the next connection.
    obs_output_set_encrypt(output_, encrypt);
}

bool RtmpStream::Start() {
    std::lock_guard<std::mutex> lock(connectMutex_);
    if (stopping_) {
        ONAIR_LOGI(LOG_INVOKE_STOP_1);
        return false;
    }
    ONAIR_LOGI(LOG_START);
    {
        std::lock_guard<std::mutex> captureLock(captureMutex_);
        // Read before the capture check below, so a deactivate signal that falls between that
        // check and the connect thread's wait still counts as new.
        deactivationsAtStart_ = deactivations_;
    }
    awaitCaptureEnd_ = false;
    if (!obs_output_can_begin_data_capture(output_, 0)) {
        // libobs's reconnect thread starts the output once its delay is over, whether or not the previous data
        // capture has ended (its encoders may still be stopping), and drops a start that fails: the connect thread
        // waits for that end instead.
        if (!obs_output_reconnecting(output_)) {
            ONAIR_LOGW(LOG_CANNOT_BEGIN);
            return false;
        }
        ONAIR_LOGI(LOG_WAIT_CAPTURE_END);
        // Initialising the encoders is put off along with the wait: AwaitCaptureEnd does both, in
        // that order, on the connect thread.
        awaitCaptureEnd_ = true;
    } else if (!obs_output_initialize_encoders(output_, 0)) {
        ONAIR_LOGW(LOG_INIT_ENCODERS);
        return false;
    }
    // Raised before the thread exists, because Stop reads it without the connect lock to decide
    // whether there is a connect to abort and join.
    connecting_ = true;
    // The new thread blocks on connectMutex_ until this method returns.
    const bool started = connectThreads_.Start([this] { ConnectThread(); });
    ONAIR_LOGI(LOG_START_DONE, started ? 1 : 0);
    if (!started) connecting_ = false;
    return started;
}

void RtmpStream::ConnectThread() {
    std::lock_guard<std::mutex> lock(connectMutex_);
    if (stopping_) {
        ONAIR_LOGI(LOG_INVOKE_STOP_2);
        // No report from here: the Stop that raised stopping_ finds nothing running and nothing
        // reported, and sends the report itself.
        connecting_ = false;
        return;
    }
    ONAIR_LOGI(LOG_ENTER_CONNECT);
    if (awaitCaptureEnd_ && !AwaitCaptureEnd()) {
        connecting_ = false;
        ONAIR_LOGI(LOG_EXIT_CONNECT);
        return;
    }
    if (!InitConnect()) {
        ONAIR_LOGW(LOG_INIT_CONNECT_FAIL);
        // Reported before connecting_ falls. The other way round, Stop could find neither a
        // running thread nor a report and send a second one.
        ReportStop(OBS_OUTPUT_BAD_PATH);
        connecting_ = false;
        return;
    }
    const int result = TryConnect();
    if (result != 0) {
        // Closed before the report, so the failed connection is gone by the time libobs reacts to
        // it, for instance by planning a reconnect.
        DropConnection();
        ONAIR_LOGI(LOG_CONNECT_FAILED, path_.c_str(), result);
        ReportStop(result);
    }
    connecting_ = false;
    ONAIR_LOGI(LOG_EXIT_CONNECT);
}

bool RtmpStream::AwaitCaptureEnd() {
    const uint64_t deadline = win::NowMs() + kCaptureEndWaitMs;
    uint64_t seen = deactivationsAtStart_;
    for (;;) {
        if (stopping_ || StopUnderway()) {
            ONAIR_LOGW(LOG_STOP_INVOKED);
            ReportStop(OBS_OUTPUT_CONNECT_FAILED);
            return false;
        }
        if (obs_output_can_begin_data_capture(output_, 0)) break;
        if (win::NowMs() >= deadline) {
            // libobs's own retry count decides whether another start follows.
            ONAIR_LOGW(LOG_CANNOT_BEGIN);
            ReportStop(OBS_OUTPUT_CONNECT_FAILED);
            return false;
        }
        std::unique_lock<std::mutex> lock(captureMutex_);
        // If the count was 3 at the start and is 4 now, the next check follows within 10 ms.
        // Should that fail with the count still at 4, the wait after it lasts up to 250 ms. The
        // deadline cuts both short.
        const bool signalled = deactivations_ != seen;
        seen = deactivations_;
        const uint64_t until =
            std::min(deadline, win::NowMs() + (signalled ? kCaptureEndRecheckMs : kCaptureEndFallbackMs));
        captureEnded_.WaitUntil(lock, until, [&] { return deactivations_ != seen || stopping_ || StopUnderway(); });
    }
    if (!obs_output_initialize_encoders(output_, 0)) {
        ONAIR_LOGW(LOG_INIT_ENCODERS);
        ReportStop(OBS_OUTPUT_ERROR);
        return false;
    }
    return true;
}

bool RtmpStream::InitConnect() {
    if (StopUnderway()) ONAIR_LOGI(LOG_ALREADY_STOP_JOIN);
    // The previous send thread has left its loop (it released the connect lock); wait for its last steps.
    sendThreads_.Join();
    // With the send thread joined nothing takes packets from the buffer, so what is left belongs
    // to the previous connection.
    const size_t freed = buffer_.Clear();
    if (freed > 0) ONAIR_LOGI(LOG_FREEING, static_cast<int>(freed));

    obs_service_t* service = obs_output_get_service(output_);
    if (service == nullptr) {
        ONAIR_LOGW(LOG_NO_SERVICE);
        return false;
    }
    // Reset after the join above, since the old send thread reads disconnected_ and sendAbandoned_
    // to choose its report.
    disconnected_ = false;
    sendAbandoned_ = false;
    totalBytes_ = 0;
    videoSent_ = 0;
    sentFps_ = 0;

    const char* url = obs_service_get_url(service);
    const char* key = obs_service_get_key(service);
    const char* username = obs_service_get_username(service);
    const char* password = obs_service_get_password(service);
    // Surrounding blanks and line ends are cut from the URL and the key, while user name and
    // password are kept exactly as given. A null text becomes an empty one, and TryConnect refuses
    // an empty URL.
    path_ = base::TrimText(url != nullptr ? url : "", " \t\r\n");
    key_ = base::TrimText(key != nullptr ? key : "", " \t\r\n");
    username_ = username != nullptr ? username : "";
    password_ = password != nullptr ? password : "";

    obs_data_t* settings = obs_output_get_settings(output_);
    const int64_t dropMs = obs_data_get_int(settings, kOptDropThreshold);
    const int64_t pframeDropMs = obs_data_get_int(settings, kOptPframeDropThreshold);
    (void)obs_data_get_int(settings, kOptMaxShutdownTime);  // every stop ends sending at the next pass
    const char* bindIp = obs_data_get_string(settings, kOptBindIp);
    bindIp_ = bindIp != nullptr ? bindIp : "";
    obs_data_release(settings);
    // The settings are in milliseconds, the buffer works in microseconds: the defaults 700 and 900
    // arrive as 700,000 and 900,000.
    buffer_.Reset(dropMs * 1000, PacketBuffer::PframeThresholdMs(dropMs, pframeDropMs) * 1000);
    // A negative setting becomes 0, and 0 switches off the no-media limit in SendThread.
    mediaWaitMs_ = static_cast<uint64_t>(
        std::max<int64_t>(0, VKLIVE_COMMON::Settings().GetInt(kMediaWaitKey, kDefaultMediaWaitMs)));
    return true;
}

bool RtmpStream::MakeConnection() {
    std::lock_guard<std::mutex> lock(connectionMutex_);
    // Tested under the lock that AbortConnecting takes, so a stop is either seen here or finds the
    // new connection in place and aborts it.
    if (stopping_ || StopUnderway()) return false;
    connection_ = std::make_unique<RtmpConnection>();
    decorated_.reset();
    sink_ = connection_.get();
    return true;
}

void RtmpStream::DropConnection() {
    std::unique_ptr<RtmpConnection> old;
    {
        std::lock_guard<std::mutex> lock(connectionMutex_);
        // Taken out under the lock but closed after it: closing talks to the server and may block,
        // which would hold up AbortConnecting. A second call finds no connection and does nothing.
        old.swap(connection_);
        decorated_.reset();
        sink_ = nullptr;
    }
    if (old) old->Close();
}

void RtmpStream::AbortConnecting() {
    std::lock_guard<std::mutex> lock(connectionMutex_);
    // Once active_ is set the connection is left to the normal close, which sends the unpublish
    // commands; a shutdown here would cut those off.
    if (connection_ && connecting_ && !active_) connection_->Abort();
}

// Answers 0 on success, else the libobs stop code that ConnectThread reports. On failure the
// connection is left for ConnectThread to drop.
int RtmpStream::TryConnect() {
    if (path_.empty()) {
        ONAIR_LOGW(LOG_URL_EMPTY);
        return OBS_OUTPUT_BAD_PATH;
    }
    ONAIR_LOGI(LOG_CONNECTING, path_.c_str());
    if (!MakeConnection()) {
        ONAIR_LOGW(LOG_STOP_INVOKED);
        return OBS_OUTPUT_CONNECT_FAILED;
    }
    if (!connection_->Setup(path_, key_, username_, password_, flashVersion_)) {
        ONAIR_LOGW(LOG_SETUP_URL_FAIL);
        return OBS_OUTPUT_BAD_PATH;
    }
    netif::BindAddress bind;
    // An empty text and "default" skip the binding. A text that does not parse does not end the
    // attempt either; it merely goes without the log line.
    if (!bindIp_.empty() && bindIp_ != kBindDefault && netif::ParseAddress(bindIp_.c_str(), bind)) {
        ONAIR_LOGI(LOG_BINDING, bind.storage.ss_family == AF_INET6 ? 6 : 4);
    }
    // Starts at 1 because track 0 is the one that gets sent, and ends at the first track without
    // an encoder.
    for (size_t track = 1; obs_output_get_audio_encoder(output_, track) != nullptr; ++track) {
        LogTrackSkipped(track, "stream name");
    }
    LogInterface(connection_->Host(), bind);

    if (!connection_->Connect(bind)) {
        ONAIR_LOGW(LOG_CONNECT_FAIL);
        return OBS_OUTPUT_CONNECT_FAILED;
    }
    if (!connection_->ConnectStream()) {
        ONAIR_LOGW(LOG_CONNECT_STREAM_FAIL);
        return OBS_OUTPUT_INVALID_STREAM;
    }
    // Connecting and publishing can block for long, so a stop is looked for again before the
    // sending side is set up.
    if (StopUnderway()) {
        ONAIR_LOGW(LOG_STOP_INVOKED);
        return OBS_OUTPUT_CONNECT_FAILED;
    }
    ONAIR_LOGI(LOG_CONNECTED, path_.c_str());
    return InitSend();
}

void RtmpStream::LogInterface(const std::string& host, const netif::BindAddress& bind) {
    // Serves the log alone: when no route is found the connection is tried all the same.
    const std::optional<netif::RouteInterface> route = netif::FindRouteInterface(host, bind);
    if (!route) return;
    ONAIR_LOGI(LOG_INTERFACE, route->name.c_str(), route->type.c_str(), route->speedMbps);
}

int RtmpStream::InitSend() {
    connection_->RaiseSendBuffer();
    {
        test::SinkDecorator decorator;
        {
            std::lock_guard<std::mutex> lock(g_decoratorMutex);
            // Copied out, so the decorator runs without g_decoratorMutex held and the two locks
            // are not nested.
            decorator = g_decorator;
        }
        std::lock_guard<std::mutex> lock(connectionMutex_);
        if (decorator) {
            decorated_ = decorator(*connection_);
            sink_ = decorated_.get();
        }
    }
    // Done before the new thread starts, since posts from an earlier connection concern packets
    // that InitConnect has already released.
    sendSem_.Reset();
    // Raised before data capture begins, because Data turns packets away while it is false, and
    // before the thread starts, because the thread lowers it at its end.
    active_ = true;
    if (!sendThreads_.Start([this] { SendThread(); })) {
        active_ = false;
        ONAIR_LOGW(LOG_SEND_THREAD_FAIL);
        return OBS_OUTPUT_ERROR;
    }

    ONAIR_LOGI(LOG_SEND_META);
    // The send thread is still blocked on the connect lock, so the metadata goes out ahead of the
    // headers and packets. The loop ends when BuildMetadata has nothing for a track; track 0 is
    // written, later ones are logged.
    for (size_t track = 0; !StopUnderway(); ++track) {
        const std::optional<std::vector<uint8_t>> meta = flv_mux::BuildMetadata(output_, track, false);
        if (!meta) break;
        if (track > 0) {
            LogTrackSkipped(track, "metadata");
            continue;
        }
        if (!sink_->Write(meta->data(), meta->size(), track)) {
            ONAIR_LOGW(LOG_META_FAIL);
            // Set while the connect lock is held, so the send thread sees it on its first pass,
            // leaves its loop and keeps quiet: ConnectThread reports this failure.
            sendAbandoned_ = true;
            return OBS_OUTPUT_DISCONNECTED;
        }
    }
    if (StopUnderway()) {
        ONAIR_LOGW(LOG_ALREADY_STOPPING);
        sendAbandoned_ = true;
        return OBS_OUTPUT_ERROR;
    }
    obs_output_begin_data_capture(output_, 0);
    // A stop that came after the previous check could not keep the capture from beginning, so the
    // capture is ended again here.
    if (StopUnderway()) {
        EndCapture();
        ONAIR_LOGW(LOG_ALREADY_STOPPING_2);
        sendAbandoned_ = true;
        return OBS_OUTPUT_ERROR;
    }
    ONAIR_LOGI(LOG_INIT_SEND_OK);
    return OBS_OUTPUT_SUCCESS;
}

void RtmpStream::QueueVideoUnit(std::vector<uint8_t> unit) {
    std::lock_guard<std::mutex> lock(unitsMutex_);
    units_.push_back(std::move(unit));
    // The 65th waiting unit pushes out the first.
    if (units_.size() <= kMaxQueuedUnits) return;
    units_.pop_front();
    ONAIR_LOGW(LOG_UNITS_DROPPED);
}

std::vector<uint8_t> RtmpStream::WithQueuedUnits(const encoder_packet& packet) {
    std::deque<std::vector<uint8_t>> units;
    {
        std::lock_guard<std::mutex> lock(unitsMutex_);
        if (units_.empty()) return {};
        // Taken in one swap, so units that arrive while the copy is made wait for the next
        // picture.
        units.swap(units_);
    }
    // The result is what precedes the first slice, then the queued units in their order of
    // arrival, then the slices. A packet without a slice gets the units at its end.
    const size_t slice = FirstSliceStart(packet.data, packet.size);
    std::vector<uint8_t> merged(packet.data, packet.data + slice);
    for (const std::vector<uint8_t>& unit : units) merged.insert(merged.end(), unit.begin(), unit.end());
    merged.insert(merged.end(), packet.data + slice, packet.data + packet.size);
    return merged;
}

void RtmpStream::Data(encoder_packet* packet) {
    // active_ is false between connections, and disconnected_ is true once a write has failed; a
    // packet that comes in either state is ignored.
    if (packet == nullptr || disconnected_ || !active_) return;
    encoder_packet copy{};
    if (packet->type == OBS_ENCODER_VIDEO) {
        // Queued units (user data) ride in this picture's access unit, with its time stamps.
        std::vector<uint8_t> merged = WithQueuedUnits(*packet);
        if (merged.empty()) {
            // The parser makes a converted copy of its own, so neither the encoder's data nor the
            // merged buffer in the other branch has to outlive this call.
            obs_parse_avc_packet(&copy, packet);
        } else {
            encoder_packet withUnits = *packet;
            withUnits.data = merged.data();
            withUnits.size = merged.size();
            obs_parse_avc_packet(&copy, &withUnits);
        }
    } else {
        obs_encoder_packet_ref(&copy, packet);
    }
    // The reference held by copy passes to the buffer, which also releases it when it refuses the
    // packet, so nothing is released here.
    const PacketBuffer::Intake intake = buffer_.Add(copy);
    if (intake.dropNoticeRaised) {
        obs_output_signal_droping(output_, true);
        ONAIR_LOGI(LOG_MAX_PACKETS);
    }
    if (intake.statsDue) {
        const PacketBuffer::Stats& stats = *intake.statsDue;
        ONAIR_LOGI(LOG_STATS, static_cast<unsigned long long>(stats.audio),
                   static_cast<unsigned long long>(stats.video), static_cast<unsigned long>(stats.buffered),
                   static_cast<unsigned long long>(stats.nonzeroAudio), obs_output_get_source_type(output_));
    }
    if (intake.added) sendSem_.Post();
}

void RtmpStream::SendThread() {
    // A stop that came before this thread began finds the output active: the thread still ends the connection and
    // reports the stop on its way out, or libobs would wait for that report for ever.
    if (stopping_) {
        ONAIR_LOGI(LOG_INVOKE_STOP_3);
    } else {
        ONAIR_LOGI(LOG_ENTER_SEND);
        stopEvent_.Reset();
    }
    // Waits until ConnectThread is done, by which time InitSend has either written the metadata
    // and begun the capture or set sendAbandoned_.
    std::unique_lock<std::mutex> lock(connectMutex_);
    const uint64_t startMs = win::NowMs();
    uint64_t secondsCounted = 0;
    bool mediaSent = false;
    bool noMedia = false;
    for (;;) {
        // Tested before a packet is taken, so a stop leaves waiting packets unsent; the Clear
        // further down releases them.
        if (stopping_ || sendAbandoned_) {
            ONAIR_LOGI(LOG_STOPPING_EXIT);
            break;
        }
        if (StopUnderway() && stopTsUsec_ == 0) {
            ONAIR_LOGI(LOG_SHUTDOWN, static_cast<long long>(stopTsUsec_.load()));
            break;
        }
        std::optional<encoder_packet> packet = buffer_.TakeOldest();
        if (!packet) {
            // Inputs that deliver nothing end the push rather than leave it connected without media.
            if (!mediaSent && mediaWaitMs_ > 0 && win::NowMs() - startMs >= mediaWaitMs_) {
                ONAIR_LOGW(LOG_NO_MEDIA, static_cast<unsigned long long>(mediaWaitMs_));
                noMedia = true;
                break;
            }
            // Reached when the buffer is empty; while packets wait they are taken without
            // sleeping. The connect lock stays held during the sleep, and the unlock after it is
            // the chance for another thread to get it.
            sendSem_.Wait(kSendWaitMs);
            lock.unlock();
            lock.lock();
            continue;
        }
        // The headers go out when the first packet of a connection is taken, ahead of that packet.
        // If they fail, the packet is already this thread's and has to be released here.
        if (!headersSent_ && !SendHeaders()) {
            obs_encoder_packet_release(&*packet);
            disconnected_ = true;
            ONAIR_LOGW(LOG_HEADERS_FAIL);
            break;
        }
        const uint64_t before = win::NowMs();
        const bool written = WriteTag(*packet, false, packet->track_idx);
        obs_encoder_packet_release(&*packet);
        if (!written) {
            disconnected_ = true;
            ONAIR_LOGW(LOG_PACKET_FAIL);
            break;
        }
        if (!mediaSent) {
            mediaSent = true;
            SignalMediaSent();
        }
        const uint64_t took = win::NowMs() - before;
        if (took >= kSlowWriteMs) ONAIR_LOGW(LOG_WRITE_SLOW, static_cast<long long>(took));
        const uint64_t elapsedSeconds = (win::NowMs() - startMs) / kFpsPeriodMs;
        // An average since the thread began, refreshed at most once a second: 300 pictures after
        // 10 seconds give 30.
        if (elapsedSeconds > secondsCounted) {
            secondsCounted = elapsedSeconds;
            sentFps_ = static_cast<int>(videoSent_.load() / secondsCounted);
        }
        // Tested after each packet sent; it answers the true that Data signalled when the buffer
        // filled up.
        if (buffer_.ReleaseDropNotice()) obs_output_signal_droping(output_, false);
        lock.unlock();
        lock.lock();
        if (stopping_) {
            ONAIR_LOGI(LOG_STOPPING_EXIT);
            break;
        }
    }
    lock.unlock();

    if (disconnected_) {
        // EndCapture carries no code of its own, so a lost connection is recorded here, ahead of
        // the reports below.
        obs_output_set_stop_code(output_, OBS_OUTPUT_DISCONNECTED);
        ONAIR_LOGI(LOG_DISCONNECTED, path_.c_str());
    } else {
        ONAIR_LOGI(LOG_USER_STOPPED);
    }
    DropConnection();
    // An abandoned start must not be reported twice. A push without media ends as an error, a
    // signalled stop ends the capture, and the remaining case counts as a disconnection.
    if (sendAbandoned_) {
        // the connect thread reported the failure
    } else if (noMedia) {
        ReportStop(OBS_OUTPUT_ERROR);
    } else if (!StopUnderway()) {
        ReportStop(OBS_OUTPUT_DISCONNECTED);
    } else {
        EndCapture();
    }
    obs_output_stop_encoder(output_);
    buffer_.Clear();
    stopEvent_.Reset();
    // libobs may already have asked for a reconnect after the report above. InitConnect joins this
    // thread before it sets up the next connection, so these late writes cannot undo the new
    // connection's state.
    active_ = false;
    headersSent_ = false;
    ONAIR_LOGI(LOG_EXIT_SEND);
}

bool RtmpStream::SendHeaders() {
    headersSent_ = true;
    // The video header comes first when the output has video, then the header of audio track 0;
    // later tracks are logged and left out.
    if (obs_hasvideo_output(output_) && !SendVideoHeader()) return false;
    for (size_t track = 0;; ++track) {
        obs_encoder_t* encoder = obs_output_get_audio_encoder(output_, track);
        if (encoder == nullptr) break;
        if (track > 0) {
            LogTrackSkipped(track, "audio header");
            continue;
        }
        if (!SendAudioHeader(encoder, track)) return false;
    }
    return true;
}

bool RtmpStream::SendVideoHeader() {
    obs_encoder_t* encoder = obs_output_get_video_encoder(output_);
    uint8_t* extra = nullptr;
    size_t extraSize = 0;
    if (encoder == nullptr || !obs_encoder_get_extra_data(encoder, &extra, &extraSize)) return false;
    uint8_t* header = nullptr;
    // The parser allocates header, so bfree follows whatever WriteTag answers; extra remains the
    // encoder's and is not freed.
    const size_t headerSize = obs_parse_avc_header(&header, extra, extraSize);
    encoder_packet packet{};
    packet.type = OBS_ENCODER_VIDEO;
    // A header's time stamps stay 0; the denominator is 1 because zero could not serve as a
    // divisor in a time conversion.
    packet.timebase_den = 1;
    packet.keyframe = true;
    packet.data = header;
    packet.size = headerSize;
    const bool written = WriteTag(packet, true, 0);
    bfree(header);
    return written;
}

bool RtmpStream::SendAudioHeader(obs_encoder_t* encoder, size_t track) {
    uint8_t* extra = nullptr;
    size_t extraSize = 0;
    if (!obs_encoder_get_extra_data(encoder, &extra, &extraSize)) return false;
    // The encoder owns extra and the mask changes bytes, so the work is done on a copy.
    std::vector<uint8_t> copy(extra, extra + extraSize);
    if (obs_output_is_encrypt(output_) && copy.size() >= 2) {
        const auto mask = static_cast<uint16_t>(VKLIVE_COMMON::Settings().GetInt(kAudioHeaderMaskKey, 0));
        // The mask's high byte applies to the first byte, its low byte to the second: with 0x1234,
        // the bytes 11 90 become 03 A4. The default mask 0 changes nothing.
        copy[0] ^= static_cast<uint8_t>(mask >> 8);
        copy[1] ^= static_cast<uint8_t>(mask & 0xFF);
    }
    encoder_packet packet{};
    packet.type = OBS_ENCODER_AUDIO;
    packet.timebase_den = 1;
    packet.track_idx = track;
    packet.data = copy.data();
    packet.size = copy.size();
    return WriteTag(packet, true, track);
}

bool RtmpStream::WriteTag(const encoder_packet& packet, bool isHeader, size_t track) {
    int error = 0;
    int bytesLeft = 0;
    // Draining first discards what the server sent and lets a closed connection show before a tag
    // is built. An error of 0 means there was no receive error to log.
    if (!sink_->DrainInput(error, bytesLeft)) {
        if (error != 0) ONAIR_LOGE(LOG_RECV_ERROR, OutputName().c_str(), error, bytesLeft);
        return false;
    }
    const std::vector<uint8_t> tag = flv_mux::MuxPacket(packet, isHeader);
    if (tag.empty()) return true;  // logged by the muxer; the tag stream stays valid
    // A skipped track counts as success, because false would make the send thread end the push.
    if (track > 0) {
        LogTrackSkipped(track, "packet");
        return true;
    }
    const bool written = sink_->Write(tag.data(), tag.size(), track);
    totalBytes_ += tag.size();
    // Counts pictures that went out: headers, audio and failed writes are left out.
    if (written && !isHeader && packet.type == OBS_ENCODER_VIDEO) videoSent_ = NextVideoSentCount(videoSent_.load());
    return written;
}

std::string RtmpStream::OutputName() const {
    const char* name = obs_output_get_name(output_);
    return name != nullptr ? name : "";
}

void RtmpStream::Stop(uint64_t ts) {
    // Raised ahead of the rest, because MakeConnection, the capture wait and the send loop all
    // test it.
    stopping_ = true;
    ONAIR_LOGI(LOG_STOPPING);
    // A repeated stop with a time stamp adds nothing. One with ts 0 goes on, since it has to wait
    // for the threads to end.
    if (StopUnderway() && ts != 0) {
        ONAIR_LOGI(LOG_ALREADY_STOP);
        return;
    }
    // libobs waits for a stop report on every stop it asks for (it has just reset its stopping event).
    stopReported_ = false;
    if (connecting_) {
        ONAIR_LOGI(LOG_JOIN_CONNECT_1);
        // ts comes in nanoseconds: 5,000,000,000 is stored as 5,000,000. Stored before the event
        // is set, so a thread that sees the event reads the matching time.
        stopTsUsec_ = ts / 1000;
        // The event, the wake and the abort all come before the join, as the connect thread may be
        // in the capture wait or in a blocking network call.
        stopEvent_.Set();
        WakeCaptureWait();
        AbortConnecting();
        connectThreads_.Join();
    }
    stopTsUsec_ = ts / 1000;
    stopEvent_.Set();
    // A stop with a time stamp leaves the send thread to end by itself on its next pass. A stop at
    // once posts the semaphore to cut short its sleep, then joins it.
    if (active_ && stopTsUsec_ == 0) {
        sendSem_.Post();
        ONAIR_LOGI(LOG_JOIN_SEND_1);
        sendThreads_.Join();
    }
    buffer_.ResetStats();
    // No thread of the output is left to report it: an output between connections (its start ended, or waiting to
    // reconnect), or a connect that this stop ended before it began.
    if (!connecting_ && !active_ && !stopReported_) ReportStop(OBS_OUTPUT_SUCCESS);
    if (ts == 0) {
        // A stop at once leaves no thread of the output behind.
        connectThreads_.Join();
        sendThreads_.Join();
    }
    ONAIR_LOGI(LOG_STOP_DONE);
}

RtmpStream::~RtmpStream() {
    ONAIR_LOGI(LOG_DESTROY_START);
    // Comes ahead of the teardown, so that a deactivate signal no longer reaches an object that is
    // going away.
    signal_handler_disconnect(obs_output_get_signal_handler(output_), kSignalDeactivate, OnDeactivate, this);
    // The flag goes up before the wakes, so that a thread they release finds it set.
    stopping_ = true;
    WakeCaptureWait();
    AbortConnecting();
    { std::lock_guard<std::mutex> lock(connectMutex_); }
    if ((StopUnderway() && !connecting_) || active_) {
        sendSem_.Post();
        ONAIR_LOGI(LOG_JOIN_SEND);
        sendThreads_.Join();
    } else if (connecting_) {
        ONAIR_LOGI(LOG_JOIN_CONNECT_2);
        // The destructor has held the connect lock since raising stopping_, so a thread still
        // marked as connecting has yet to take that lock and will leave at its stopping_ test.
        connectThreads_.Join();
        stopTsUsec_ = 0;
        stopEvent_.Set();
        if (active_) {
            sendSem_.Post();
            EndCapture();
            ONAIR_LOGI(LOG_JOIN_SEND_2);
            sendThreads_.Join();
        }
    }
    // Both groups are stopped before the buffer and the connection their threads use are released.
    connectThreads_.Stop();
    sendThreads_.Stop();
    buffer_.Clear();
    DropConnection();
    ONAIR_LOGI(LOG_DESTROY_DONE);
}

RtmpStream* Stream(void* data) { return static_cast<RtmpStream*>(data); }

}  // namespace

namespace test {
size_t UnjoinedThreads(void* data) { return data != nullptr ? Stream(data)->UnjoinedThreads() : 0; }
}  // namespace test

void QueueVideoUnit(void* data, std::vector<uint8_t> unit) {
    // A null output or an empty unit is ignored. The unit must bring its own Annex B start code,
    // because WithQueuedUnits copies it in as it is.
    if (data != nullptr && !unit.empty()) Stream(data)->QueueVideoUnit(std::move(unit));
}

}  // namespace rtmp_output

using rtmp_output::Stream;

extern "C" const char* rtmp_stream_getname(void*) { return obs_module_text(rtmp_output::kTextName); }

extern "C" void* rtmp_stream_create(obs_data_t* settings, obs_output_t* output) {
    (void)settings;  // read at connect; "is_encrypt" by update
    return std::make_unique<rtmp_output::RtmpStream>(output)
        .release();  // libobs keeps it until destroy  // libobs keeps it as the output's data until rtmp_stream_destroy
}

// The ownership that rtmp_stream_create gave up is taken back here. The destructor joins the
// threads, so this call can block.
extern "C" void rtmp_stream_destroy(void* data) { std::unique_ptr<rtmp_output::RtmpStream> owned(Stream(data)); }

extern "C" bool rtmp_stream_start(void* data) { return Stream(data)->Start(); }

extern "C" void rtmp_stream_stop(void* data, uint64_t ts) { Stream(data)->Stop(ts); }

extern "C" void rtmp_stream_data(void* data, struct encoder_packet* packet) { Stream(data)->Data(packet); }

extern "C" void rtmp_stream_update(void* data, obs_data_t* settings) { Stream(data)->Update(settings); }

extern "C" void rtmp_stream_defaults(obs_data_t* settings) {
    obs_data_set_default_int(settings, rtmp_output::kOptDropThreshold, rtmp_output::kDefaultDropMs);
    obs_data_set_default_int(settings, rtmp_output::kOptPframeDropThreshold, rtmp_output::kDefaultPframeDropMs);
    obs_data_set_default_int(settings, rtmp_output::kOptMaxShutdownTime, rtmp_output::kDefaultShutdownSec);
    // The same text TryConnect compares with, so an untouched setting leaves the connection
    // unbound.
    obs_data_set_default_string(settings, rtmp_output::kOptBindIp, rtmp_output::kBindDefault);
}

extern "C" obs_properties_t* rtmp_stream_properties(void*) {
    obs_properties_t* props = obs_properties_create();
    // Offered from 200 to 10,000 ms in steps of 100. The P-frame threshold gets no control here;
    // PframeThresholdMs keeps it at least 200 ms above the value chosen.
    obs_properties_add_int(props, rtmp_output::kOptDropThreshold, obs_module_text(rtmp_output::kTextDropThreshold), 200,
                           10000, 100);
    obs_property_t* list =
        obs_properties_add_list(props, rtmp_output::kOptBindIp, obs_module_text(rtmp_output::kTextBindIp),
                                OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
    obs_property_list_add_string(list, obs_module_text(rtmp_output::kTextDefault), rtmp_output::kBindDefault);
    for (const netif::AddressEntry& entry : netif::ListAddresses()) {
        // The name is what the user sees, the address is what is stored and later parsed by
        // TryConnect. The list shows the interfaces at the moment the properties are built.
        obs_property_list_add_string(list, entry.name.c_str(), entry.address.c_str());
    }
    return props;
}

// This getter and those after it read atomics or take the buffer's lock, not the connect lock, so
// they answer even while the send thread is blocked in a write.
extern "C" uint64_t rtmp_stream_total_bytes_sent(void* data) { return Stream(data)->TotalBytes(); }

extern "C" uint64_t rtmp_stream_video_sent_counts(void* data) { return Stream(data)->VideoSentCounts(); }

extern "C" int rtmp_stream_video_sent_fps(void* data) { return Stream(data)->VideoSentFps(); }

extern "C" int rtmp_stream_dropped_frames(void* data) { return Stream(data)->DroppedFrames(); }

extern "C" float rtmp_stream_congestion(void* data) { return Stream(data)->Congestion(); }
