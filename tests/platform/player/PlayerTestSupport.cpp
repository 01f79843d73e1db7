// Shared helpers of the player tests.
#include "PlayerTestSupport.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "support/SourcePaths.h"

namespace playertest {
namespace {

// Pause between two looks at the condition in RunClock and WaitFor, so that waiting does not keep
// a core busy.
constexpr auto kRealStep = std::chrono::milliseconds(2);
constexpr uint64_t kClockStepMs = 10;

// The number is appended in decimal to an eleven-digit last group, so only 0 to 9 gives a
// well-formed id.
std::string UuidText(int n) { return "086f3693-b7b3-4f2c-9653-21492feee5b" + std::to_string(n); }

}  // namespace

// Drops the dashes and turns each pair of hex digits into one byte: 32 digits give 16 bytes, and
// for n = 1 the last pair "b1" becomes the byte 0xb1.
std::string TestMedia::SeiId(int n) {
    std::string hex = UuidText(n);
    std::string out;
    std::string digits;
    for (char c : hex) {
        if (c != '-') {
            digits.push_back(c);
        }
    }
    // Testing i + 1 skips an unpaired last digit: n = 12 would make 33 digits, lose the 2 and give
    // the same id as n = 1.
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

TestMedia& TestMedia::Get() {
    // Never deleted, so the references the getters return stay valid until the process ends, even
    // during static destruction.
    static TestMedia* media = new TestMedia();
    return *media;
}

TestMedia::TestMedia()
    : clip_(vktest::BuildRoot() + "/tests/platform/player/media/clip.mp4"),
      seiStream_(vktest::BuildRoot() + "/tests/platform/player/media/sei.flv"),
      lateVideoStream_(vktest::BuildRoot() + "/tests/platform/player/media/late.flv"),
      notMedia_(vktest::BuildRoot() + "/tests/platform/player/media/notes.txt") {}

// A probe that was never attached has nothing to undo. Otherwise the functions are taken back
// here, while the mutex and the vectors they write to still exist.
Probe::~Probe() {
    if (player_ == nullptr) {
        return;
    }
    player_->OnStatus(nullptr, nullptr);
    player_->SetCallback(nullptr, nullptr, false, 0);
    player_->SetLiveQuestionCallback(nullptr, nullptr);
}

// The player gets the bare address of this probe. Only the latest player is remembered, so the
// destructor detaches from that one alone.
void Probe::Attach(playersdk::PlayerSDK& player, int format, bool audioWanted) {
    player_ = &player;
    player.OnStatus(&Probe::OnStatus, this);
    player.SetCallback(&Probe::OnFrame, this, audioWanted, format);
    player.SetLiveQuestionCallback(&Probe::OnQuestion, this);
}

int Probe::OnStatus(playersdk::StatusCode status, void* self) {
    auto* probe = static_cast<Probe*>(self);
    {
        // The lock ends before onStatus runs: the mutex is not recursive, so a handler that calls
        // Statuses() or HasStatus() would otherwise deadlock.
        std::lock_guard<std::mutex> lock(probe->mutex_);
        probe->statuses_.push_back(status);
    }
    if (probe->onStatus) {
        probe->onStatus(status);
    }
    return 0;
}

void Probe::OnFrame(bool isVideo, const void* frame, void* self) {
    auto* probe = static_cast<Probe*>(self);
    // The flag decides which type the untyped pointer is cast to. Only the describing numbers are
    // kept, not the pixels or samples.
    std::lock_guard<std::mutex> lock(probe->mutex_);
    if (isVideo) {
        const auto* bitmap = static_cast<const playersdk::Bitmap*>(frame);
        probe->frames_.push_back({bitmap->width, bitmap->height, bitmap->format, bitmap->size, bitmap->pts});
        return;
    }
    const auto* block = static_cast<const playersdk::Samples*>(frame);
    probe->blocks_.push_back({block->sampleRate, block->channels, block->frames, block->size, block->pts});
}

void Probe::OnQuestion(const char* data, int size, void* self) {
    auto* probe = static_cast<Probe*>(self);
    std::lock_guard<std::mutex> lock(probe->mutex_);
    // The explicit size keeps zero bytes, so a payload of "msg1" and its closing zero is stored as
    // five characters.
    probe->messages_.emplace_back(data, static_cast<size_t>(size));
}

// Like the other getters, this returns a copy made under the lock, so a test can walk it while the
// player's thread appends. Two calls in a row may differ.
std::vector<int> Probe::Statuses() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return statuses_;
}

std::vector<Probe::Frame> Probe::Frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

std::vector<Probe::Block> Probe::Blocks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_;
}

std::vector<std::string> Probe::Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

bool Probe::HasStatus(int status) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int s : statuses_) {
        if (s == status) {
            return true;
        }
    }
    return false;
}

bool RunClock(win::ManualClock& clock, const std::function<bool()>& done, uint64_t realLimitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realLimitMs);
    // The condition is looked at before the limit, so one that already holds gives true even with
    // a limit of 0.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // Time moves only to a deadline a thread really waits for; while the threads work, the test lets them.
        if (std::optional<uint64_t> next = clock.PendingDeadline()) {
            // Never steps past the deadline: with the clock at 1000, a deadline at 1003 moves it
            // by 3 and one at 1040 by 10.
            clock.Advance(std::min(kClockStepMs, *next - clock.NowMs()));
        } else {
            std::this_thread::sleep_for(kRealStep);
        }
    }
    return true;
}

bool WaitFor(const std::function<bool()>& done, uint64_t realLimitMs) {
    // What a player hands out arrives on its own thread: looked at until it is there, with a real-time limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realLimitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kRealStep);
    }
    return true;
}

}  // namespace playertest
