// The waveIn capture object: device, buffers, capture thread and the bounded stop.
#include "module/wave-audio/AudioCapture.h"

#include <obs.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "common/LibraryThreads.h"
#include "win/Clock.h"
#include "win/ThreadPriority.h"

namespace wave_audio {

namespace {

// Records from a waveIn device through a dedicated thread that receives the device's messages,
// passes each full buffer to a callback and queues the buffer again. Start makes a fresh shared
// record, waits until the thread can receive messages, then opens the device, queues the buffers
// and starts recording. Stop reverses this: it ends requeuing, waits for the buffers to come back,
// ends the thread and only then closes the device. The record is held by shared pointer, so a
// thread that outlives Stop still has valid memory.
constexpr char kFile[] = "AudioCapture.cpp";
constexpr char kStartParamError[] = "[f:%s:%d][ERROR] <CAudioCapture::Start>,param error,lpWfx = %d,nBuffSize = %d";
constexpr char kOpenFailed[] = "[f:%s:%d][ERROR] <CAudioCapture::Start>,waveInOpen failed,uiID = %d,nBufferSize = %d";
constexpr char kCreateBufferFailed[] =
    "[f:%s:%d][ERROR] <CAudioCapture::Start>,CreateWaveBuffer failed,uiID = %d,nBufferSize = %d";
constexpr char kStartFailed[] = "[f:%s:%d][ERROR] <CAudioCapture::Start>,waveInStart failed,uiID = %d,nBufferSize = %d";
constexpr char kAllocHeadersFailed[] = "[f:%s:%d][ERROR] <CAudioCapture::CreateWaveBuffer>,Alloc buffer failed";
constexpr char kPrepareFailed[] =
    "[f:%s:%d][ERROR] <CAudioCapture::CreateWaveBuffer>,waveInPrepareHeader failed,mmret = 0x%08x.";
constexpr char kAddFailed[] =
    "[f:%s:%d][ERROR] <CAudioCapture::CreateWaveBuffer>,waveInAddBuffer failed,mmret = 0x%08x.";
constexpr char kWaveInProc[] = "[f:%s:%d][INFO] waveInProc,msg = %d.";
constexpr char kShortBuffer[] =
    "[f:%s:%d][WARN] <CAudioCapture::HandleWaveHdr>,pHdr->dwBytesRecorded != m_unBlockSize,pHdr->dwBytesRecorded = "
    "%d";
constexpr char kPushFailed[] = "[f:%s:%d][ERROR] <CAudioCapture::PushWaveHdr>,waveInAddBuffer failed,ret = %d.";
constexpr char kStopStart[] = "[f:%s:%d][INFO] <CAudioCapture::Stop> start.";
constexpr char kStopWait[] = "[f:%s:%d][INFO] <CAudioCapture::Stop>,Wait buffer end,remain buffer count = %d.";
constexpr char kStopThreadLeft[] =
    "[f:%s:%d][WARN] <CAudioCapture::Stop>,capture thread did not end,left to the library.";
constexpr char kStopEnd[] = "[f:%s:%d][INFO] <CAudioCapture::Stop> end.";

// Applies to each of the two waits in Stop, so together they can take up to 20 seconds.
constexpr uint64_t kStopWaitMs = 10'000;

}  // namespace

// What the capture thread and the owner share for one start.
struct CAudioCapture::Shared {
    std::mutex mutex;
    win::TimedCondition changed;
    bool ready = false;  // the capture thread has its queue
    win::DWORD threadId = 0;
    bool ended = false;
    std::atomic<int> outstanding{0};
    std::atomic<bool> stopping{false};
    std::atomic<audio::HWAVEIN> waveIn{nullptr};
    uint32_t blockSize = kBlockSize;
    void* userData = nullptr;
    DataCallback callback = nullptr;
    std::vector<audio::WAVEHDR> headers;
    std::vector<std::unique_ptr<char[]>> buffers;

    // `outstanding` changes outside the mutex. Taking the mutex briefly before notifying means a
    // waiter has either seen the new count or is already asleep; without it, a wake-up could fall
    // between its check and its sleep and be lost.
    void Notify() {
        { std::lock_guard<std::mutex> lock(mutex); }
        changed.NotifyAll();
    }

    void PushWaveHdr(audio::WAVEHDR* header) {
        const audio::MMRESULT result = audio::waveInAddBuffer(waveIn.load(), header, sizeof(audio::WAVEHDR));
        if (result != audio::MMSYSERR_NOERROR) {
            blog(LOG_ERROR, kPushFailed, kFile, __LINE__, static_cast<int>(result));
            return;
        }
        // Counts only buffers the device accepted, so Stop does not wait for one that was refused.
        outstanding.fetch_add(1);
    }

    void HandleWaveHdr(audio::WAVEHDR* header) {
        if (header->dwBytesRecorded != blockSize) {
            // Only this buffer's audio is lost: it goes back to the device, so the capture never runs dry.
            blog(LOG_WARNING, kShortBuffer, kFile, __LINE__, static_cast<int>(header->dwBytesRecorded));
            PushWaveHdr(header);
            return;
        }
        // Runs on the capture thread. The data is valid only during the call, because the buffer
        // is then given back to the device to be overwritten.
        if (callback != nullptr)
            callback(userData, 0, reinterpret_cast<const uint8_t*>(header->lpData), header->dwBytesRecorded);
        PushWaveHdr(header);
    }

    void CaptureThread() {
        win::SetCurrentThreadPriority(win::THREAD_PRIORITY_HIGHEST);  // a request: refused without the right to raise
        win::MSG msg;
        // Windows creates a thread's message queue on first use, and messages posted before that
        // fail, so this must come before `ready` is set.
        win::PeekMessage(&msg, nullptr, 0, 0, win::PM_NOREMOVE);  // makes the queue the device posts to
        {
            std::lock_guard<std::mutex> lock(mutex);
            threadId = win::GetCurrentThreadId();
            ready = true;
        }
        changed.NotifyAll();
        // GetMessage returns 0 for WM_QUIT and -1 on error; comparing with > 0 ends the loop in
        // both cases.
        while (win::GetMessage(&msg, nullptr, 0, 0) > 0) {
            if (msg.message == audio::MM_WIM_OPEN || msg.message == audio::MM_WIM_CLOSE) {
                blog(LOG_INFO, kWaveInProc, kFile, __LINE__, static_cast<int>(msg.message));
            } else if (msg.message == audio::MM_WIM_DATA) {
                // The buffer has left the device, so it is uncounted before handling; requeuing
                // counts it again. With 3 queued the count goes 3, 2, 3, but once `stopping` is
                // set it goes 3, 2, 1, 0.
                outstanding.fetch_sub(1);
                if (!stopping.load()) HandleWaveHdr(reinterpret_cast<audio::WAVEHDR*>(msg.lParam));
                Notify();
            }
        }
        {
            // Set as the thread's last work on the record, so a Stop that sees it can join almost
            // at once.
            std::lock_guard<std::mutex> lock(mutex);
            ended = true;
        }
        changed.NotifyAll();
    }
};

CAudioCapture::CAudioCapture() : shared_(std::make_shared<Shared>()) {}

CAudioCapture::~CAudioCapture() { Stop(); }

audio::WAVEFORMATEX CAudioCapture::CaptureFormat() {
    audio::WAVEFORMATEX format;
    format.wFormatTag = audio::WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 48000;
    // Follows from the other fields: 2 channels of 32 bits make 8 bytes per frame, and 48000
    // frames of 8 bytes make 384000 bytes per second.
    format.nAvgBytesPerSec = 384000;
    format.nBlockAlign = 8;
    format.wBitsPerSample = 32;
    format.cbSize = 0;
    return format;
}

void CAudioCapture::SetDataCallback(void* userData, DataCallback callback) {
    // Kept in the object as well as in the record, because Start replaces the record and copies
    // these two into the new one.
    userData_ = userData;
    callback_ = callback;
    shared_->userData = userData;
    shared_->callback = callback;
}

int CAudioCapture::Outstanding() const { return shared_->outstanding.load(); }

// The device is opened with CaptureFormat; `format` is only checked for null. `size` is the bytes
// per buffer: 3840 would be 480 frames, or 10 ms. After a failure past the parameter check, the
// thread and any opened device remain until Stop, which the next Start or the destructor also
// calls.
bool CAudioCapture::Start(uint32_t index, const audio::WAVEFORMATEX* format, uint32_t size) {
    if (format == nullptr || size == 0) {
        blog(LOG_ERROR, kStartParamError, kFile, __LINE__, format != nullptr ? 1 : 0, static_cast<int>(size));
        return false;
    }
    if (thread_.joinable()) Stop();  // a start over a running one ends that first
    // A fresh record per start: a capture thread left running by an earlier Stop keeps its own.
    shared_ = std::make_shared<Shared>();
    shared_->userData = userData_;
    shared_->callback = callback_;
    shared_->blockSize = size;
    std::shared_ptr<Shared> shared = shared_;
    // The thread holds its own reference to the record and never touches the CAudioCapture object,
    // which may be gone before the thread ends.
    thread_ = std::thread([shared] { shared->CaptureThread(); });
    {
        std::unique_lock<std::mutex> lock(shared->mutex);
        // The device posts to this thread's queue, so opening has to wait until the queue exists
        // and its thread id is known.
        shared->changed.Wait(lock, [&] { return shared->ready; });
        threadId_ = shared->threadId;
    }

    const audio::WAVEFORMATEX own = CaptureFormat();
    audio::HWAVEIN wave = nullptr;
    if (audio::waveInOpen(&wave, index, &own, threadId_, reinterpret_cast<uintptr_t>(this), audio::CALLBACK_THREAD) !=
        audio::MMSYSERR_NOERROR) {
        blog(LOG_ERROR, kOpenFailed, kFile, __LINE__, static_cast<int>(index), static_cast<int>(size));
        return false;
    }
    // Stored before the buffers are made, since CreateWaveBuffer reads the handle from the record
    // and Stop uses it to know there is a device to close.
    shared->waveIn.store(wave);
    if (!CreateWaveBuffer()) {
        blog(LOG_ERROR, kCreateBufferFailed, kFile, __LINE__, static_cast<int>(index), static_cast<int>(size));
        return false;
    }
    if (audio::waveInStart(wave) != audio::MMSYSERR_NOERROR) {
        blog(LOG_ERROR, kStartFailed, kFile, __LINE__, static_cast<int>(index), static_cast<int>(size));
        return false;
    }
    return true;
}

bool CAudioCapture::CreateWaveBuffer() {
    Shared& s = *shared_;
    if (s.blockSize == 0) return false;
    s.headers.assign(kBufferCount, audio::WAVEHDR{});  // never reallocated after this: the device holds addresses
    s.buffers.clear();
    if (s.headers.size() != static_cast<size_t>(kBufferCount)) {
        blog(LOG_ERROR, kAllocHeadersFailed, kFile, __LINE__);
        return false;
    }
    const audio::HWAVEIN wave = s.waveIn.load();
    for (audio::WAVEHDR& header : s.headers) {
        // Growing this vector moves the pointers but not the arrays they own, so the lpData
        // addresses already given out stay valid.
        s.buffers.push_back(std::make_unique<char[]>(s.blockSize));
        header.lpData = s.buffers.back().get();
        header.dwBufferLength = s.blockSize;
        audio::MMRESULT result = audio::waveInPrepareHeader(wave, &header, sizeof(header));
        if (result != audio::MMSYSERR_NOERROR) {
            blog(LOG_ERROR, kPrepareFailed, kFile, __LINE__, result);
            return false;
        }
        result = audio::waveInAddBuffer(wave, &header, sizeof(header));
        if (result != audio::MMSYSERR_NOERROR) {
            blog(LOG_ERROR, kAddFailed, kFile, __LINE__, result);
            return false;
        }
        // Recording starts only after this function returns, so no buffer can come back before it
        // has been counted.
        s.outstanding.fetch_add(1);
    }
    return true;
}

void CAudioCapture::FreeWaveBuffer() {
    Shared& s = *shared_;
    const audio::HWAVEIN wave = s.waveIn.load();
    // Checking the flag lets this run after a partly failed setup, where later headers were never
    // prepared.
    for (audio::WAVEHDR& header : s.headers)
        if ((header.dwFlags & audio::WHDR_PREPARED) != 0) audio::waveInUnprepareHeader(wave, &header, sizeof(header));
    // The memory itself goes with the shared record, once a capture thread that outlived the stop lets it go.
}

void CAudioCapture::Stop() {
    std::shared_ptr<Shared> shared = shared_;
    // The flag makes a repeated Stop return at once and tells the capture thread to stop
    // requeuing. It is never cleared; the next Start brings a new record instead.
    if (shared->stopping.exchange(true)) return;
    blog(LOG_INFO, kStopStart, kFile, __LINE__);
    if (shared->waveIn.load() != nullptr) {
        std::unique_lock<std::mutex> lock(shared->mutex);
        // The device keeps recording here, so queued buffers fill and return by themselves. The
        // thread must still be running, because it does the counting down.
        shared->changed.WaitFor(lock, kStopWaitMs, [&] { return shared->outstanding.load() <= 0; });
        lock.unlock();
        blog(LOG_INFO, kStopWait, kFile, __LINE__, shared->outstanding.load());
    }
    if (thread_.joinable()) {
        win::PostThreadMessage(threadId_, win::WM_QUIT, 0, 0);
        bool ended = false;
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            ended = shared->changed.WaitFor(lock, kStopWaitMs, [&] { return shared->ended; });
        }
        if (ended) {
            thread_.join();
        } else {
            // It has its quit message and holds the shared record, so nothing is freed under it; the library's
            // thread group owns it from here and joins it at the latest when the library is unloaded.
            blog(LOG_WARNING, kStopThreadLeft, kFile, __LINE__);
            // Moving the thread out leaves thread_ not joinable; destroying a std::thread that is
            // still joinable would terminate the process.
            VKLIVE_COMMON::LibraryThreads().Adopt(std::make_unique<std::thread>(std::move(thread_)));
        }
        threadId_ = 0;
    }
    const audio::HWAVEIN wave = shared->waveIn.load();
    if (wave != nullptr) {
        // Reset makes the device give up buffers it still holds after a timed-out wait; they
        // cannot be unprepared, nor the device closed, while they are queued.
        audio::waveInReset(wave);
        FreeWaveBuffer();
        audio::waveInClose(wave);
        shared->waveIn.store(nullptr);
    }
    blog(LOG_INFO, kStopEnd, kFile, __LINE__);
}

}  // namespace wave_audio
