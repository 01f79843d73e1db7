// The MD5 digest against the RFC 1321 vectors, and the stopwatch under the manual clock.
#include <gtest/gtest.h>

#include "Util/Stopwatch.h"
#include "base/MD5.h"
#include "win/Clock.h"

namespace {

struct Vector {
    const char* input;
    const char* digest;
};
const Vector kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(MD5, MatchesRfc1321WholeAndInPieces) {
    for (const auto& v : kRfc1321) {
        EXPECT_EQ(base::MD5(v.input).ToHexString(), v.digest) << v.input;
        std::string text = v.input;
        // The sizes lie around MD5's 64-byte block. The 80-byte input in pieces of 63 arrives as
        // 63 + 17, so the second update has to finish one block and begin the next. The empty
        // input gets no Update call at all.
        for (size_t piece : {1u, 3u, 63u, 64u, 65u}) {
            base::MD5 md5;
            for (size_t i = 0; i < text.size(); i += piece) {
                md5.Update(text.substr(i, piece));
            }
            EXPECT_EQ(md5.ToHexString(), v.digest) << v.input << " in pieces of " << piece;
        }
    }
}

TEST(MD5, DigestTwiceAndUpdateAfterDigest) {
    base::MD5 md5("ab");
    std::string first = md5.ToHexString();
    const uint8_t* d1 = md5.Digest();
    uint8_t copy[16];
    // Copied before Digest is called again, so the comparison means something even if both calls
    // return the same buffer.
    std::copy(d1, d1 + 16, copy);
    EXPECT_TRUE(std::equal(copy, copy + 16, md5.Digest()));
    EXPECT_EQ(md5.ToHexString(), first);
    // Taking a digest must not close the running state: "ab" followed by "c" gives the digest of
    // "abc" from the table above.
    md5.Update("c", 1);
    EXPECT_EQ(md5.ToHexString(), "900150983cd24fb0d6963f7d28e17f72");
    md5.Reset();
    EXPECT_EQ(md5.ToHexString(), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(MD5, LongInputDigestsAcrossManyBlocks) {
    // A million bytes are exactly 15,625 blocks of 64, so the padding needs a block of its own.
    std::string million(1'000'000, 'a');
    EXPECT_EQ(base::MD5(million).ToHexString(), "7707d6ae4e027c70eea2a935c2296f21");
}

// The clock advances in milliseconds and the watch answers in microseconds: 250 becomes 250'000. A
// watch built without an argument is already running.
TEST(Stopwatch, MeasuresManualClockInMicroseconds) {
    win::ScopedManualClock clock;
    Stopwatch watch;
    clock->Advance(250);
    EXPECT_EQ(watch.Stop(), 250'000u);
    EXPECT_EQ(watch.Total(), 250'000u);
    // A second stop without a new start answers all ones and leaves the total.
    EXPECT_EQ(watch.Stop(), Stopwatch::kNotRunning);
    EXPECT_EQ(watch.Stop(), ~uint64_t(0));
    EXPECT_EQ(watch.Total(), 250'000u);
}

TEST(Stopwatch, StartWhileRunningKeepsTheFirstMark) {
    win::ScopedManualClock clock;
    // False leaves the watch stopped, so the first Stop has no interval to report.
    Stopwatch watch(false);
    EXPECT_EQ(watch.Stop(), Stopwatch::kNotRunning);
    watch.Start();
    clock->Advance(10);
    // Ignored while running: the interval still counts from the first Start, 10 + 5 = 15 ms. The
    // next one adds 1 ms, so the total is 16'000.
    watch.Start();
    clock->Advance(5);
    EXPECT_EQ(watch.Stop(), 15'000u);
    watch.Start();
    clock->Advance(1);
    EXPECT_EQ(watch.Stop(), 1'000u);
    EXPECT_EQ(watch.Total(), 16'000u);
}

TEST(Stopwatch, LongIntervalsDoNotOverflow) {
    win::ScopedManualClock clock;
    Stopwatch watch;
    // Ten days are 864'000'000'000 microseconds, far beyond 32 bits. The ull suffix makes the
    // products here and below 64-bit; as int the second would overflow.
    clock->Advance(10ull * 24 * 3600 * 1000);  // ten days
    EXPECT_EQ(watch.Stop(), 10ull * 24 * 3600 * 1'000'000);
}

}  // namespace
