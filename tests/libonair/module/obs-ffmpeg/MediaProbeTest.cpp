// The media-file probe over files the ffmpeg program makes when the suite starts.
#include "module/obs-ffmpeg/MediaProbe.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <media-io/audio-io.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

using onair_modules::MediaProbe;

namespace {

// Makes small media files with the ffmpeg program once for the suite, probes them and compares the
// filled ffmpeg_avinfo with known figures. Where a state is hard to get from such a file, a test
// writes the header or playlist itself, or passes MediaProbe::Fill a format context that it
// altered or built in memory. The generated files sit in one static folder shared by the tests, so
// a test that needs another file adds it under its own name.
class MediaProbeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<vktest::TempDir>("probe");
        const std::string lavfi = "lavfi";
        // The two lengths lie 2 ms apart, on either side of the point where the reported whole
        // seconds step from 61 to 62: 61.996 s is expected as 62 and 61.994 s as 61.
        Make({"-f", lavfi, "-i", "anullsrc=r=8000:cl=mono", "-t", "61.996", "-c:a", "pcm_u8", File("long.wav")});
        Make({"-f", lavfi, "-i", "anullsrc=r=8000:cl=mono", "-t", "61.994", "-c:a", "pcm_u8", File("short.wav")});
        Make({"-f", lavfi, "-i", "testsrc=size=64x48:rate=25", "-t", "1", "-c:v", "mpeg4", File("video.mp4")});
        Make({"-f", lavfi, "-i", "sine=frequency=440:sample_rate=44100", "-t", "0.5", "-ac", "2", "-c:a", "aac",
              File("audio.m4a")});
        // Two audio streams with different figures: the first is mono at 8000 Hz, the second is
        // made stereo by the pan filter and runs at 22050 Hz. The table expects 2 channels at
        // 22050 Hz, so the second stream's figures must be the ones that stay.
        Make({"-f", lavfi, "-i", "sine=sample_rate=8000", "-f", lavfi, "-i", "sine=sample_rate=22050", "-t", "0.5",
              "-filter_complex", "[1:a]pan=stereo|c0=c0|c1=c0[b]", "-map", "0:a", "-map", "[b]", "-c:a", "pcm_s16le",
              File("two.mka")});
    }
    // Ends the folder object with the suite instead of leaving it to the destruction of statics at
    // program exit.
    static void TearDownTestSuite() { dir_.reset(); }

    static std::string File(const std::string& name) { return dir_->File(name); }
    // A failed ASSERT_EQ returns from this function only, so SetUpTestSuite goes on with the next
    // file; the macro also requires the void return type.
    static void Make(std::vector<std::string> args) {
        args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"});
        ASSERT_EQ(vktest::ChildProcess::Run(args), 0) << args.back();
    }
    // Starts from a zeroed record and looks at nothing but that record, so a file that cannot be
    // probed shows up as zeros.
    static ffmpeg_avinfo Probe(const std::string& path) {
        ffmpeg_avinfo info{};
        ffmpeg_get_avinfo(path.c_str(), &info);
        return info;
    }

    static std::unique_ptr<vktest::TempDir> dir_;
};

std::unique_ptr<vktest::TempDir> MediaProbeTest::dir_;

TEST_F(MediaProbeTest, TheRecordIsTwelveWordsAsTheCallersReadIt) {
    // Twelve words of 4 bytes make 48 bytes, with fps at byte 24 and height at byte 36. Inserting,
    // widening or moving a field before these shifts them and fails here.
    EXPECT_EQ(sizeof(ffmpeg_avinfo), 48u);
    EXPECT_EQ(offsetof(ffmpeg_avinfo, fps), 6 * 4u);
    EXPECT_EQ(offsetof(ffmpeg_avinfo, height), 9 * 4u);
}

TEST_F(MediaProbeTest, FilesAsTable) {
    // Durations are whole seconds, so the two files of half a second expect 0. Figures of a kind
    // of stream that the file does not have stay 0 as well.
    const struct {
        const char* file;
        int64_t duration;
        int channels, rate, format, fps, width, height;
    } cases[] = {
        {"long.wav", 62, 1, 8000, AUDIO_FORMAT_U8BIT, 0, 0, 0},
        {"short.wav", 61, 1, 8000, AUDIO_FORMAT_U8BIT, 0, 0, 0},
        {"video.mp4", 1, 0, 0, 0, 25, 64, 48},
        {"audio.m4a", 0, 2, 44100, AUDIO_FORMAT_FLOAT_PLANAR, 0, 0, 0},
        {"two.mka", 0, 2, 22050, AUDIO_FORMAT_16BIT, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ffmpeg_avinfo info = Probe(File(c.file));
        EXPECT_EQ(info.duration, c.duration);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.sample_rate, c.rate);
        EXPECT_EQ(info.sample_format, c.format);
        EXPECT_EQ(info.fps, c.fps);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
    }
    const ffmpeg_avinfo video = Probe(File("video.mp4"));
    EXPECT_EQ(video.video_codec, AV_CODEC_ID_MPEG4);
    // The exact rate depends on what the encoder made of the picture, so it only has to be above
    // zero.
    EXPECT_GT(video.bitrate, 0);
    EXPECT_EQ(Probe(File("audio.m4a")).audio_codec, AV_CODEC_ID_AAC);
}

TEST_F(MediaProbeTest, AMissingFileLeavesTheRecordZero) {
    const ffmpeg_avinfo info = Probe(File("absent.mp4"));
    const ffmpeg_avinfo zero{};
    // Compares the whole record instead of single fields, so a field added later is covered too.
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof(info)), 0);
}

TEST_F(MediaProbeTest, APathOver999CharactersProbesNormally) {
    // Built from nested folders of 120 characters, because common file systems limit a single name
    // to 255 bytes. The loop ends at 1100 characters or more, well past 999.
    std::string folder = dir_->Path();
    while (folder.size() < 1100) folder += "/" + std::string(120, 'd');
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/clip.mp4";
    std::filesystem::copy_file(File("video.mp4"), path);
    ASSERT_GT(path.size(), 999u);
    const ffmpeg_avinfo info = Probe(path);
    EXPECT_EQ(info.fps, 25);
    EXPECT_EQ(info.width, 64);
}

TEST_F(MediaProbeTest, AContainerWithoutADurationReportsSeconds) {
    AVFormatContext* context = nullptr;
    ASSERT_EQ(avformat_open_input(&context, File("long.wav").c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(context, nullptr), 0);
    // The durations are wiped after avformat_find_stream_info, which would otherwise fill them in
    // again. What remains is the arithmetic: 8-bit mono at 8000 Hz is 64000 bits per second, and
    // about 495968 bytes * 8 / 64000 gives 61.996 s, reported as 62.
    context->duration = AV_NOPTS_VALUE;
    for (unsigned i = 0; i < context->nb_streams; ++i) context->streams[i]->duration = AV_NOPTS_VALUE;
    ffmpeg_avinfo info{};
    MediaProbe::Fill(context, &info);
    avformat_close_input(&context);
    EXPECT_EQ(info.duration, 62) << "estimated from the bit rate and the file size, in seconds";
}

// A file declaring a picture or a frame rate beyond the limits is refused as a whole: the record stays as it was, so
// nothing is opened with its figures. The limits themselves pass.
TEST_F(MediaProbeTest, PicturesAndRatesBeyondTheLimitsRefuseTheFile) {
    // The rows close in on the limits: a width of 8192 at 240 frames per second passes, while a
    // height of 8193 or a rate of 241 is refused. A 4:2:0 frame takes width * height * 3 / 2
    // bytes, so 8192 x 16 needs 8192 * 24 and 64 x 48 needs 64 * 72.
    const struct {
        const char* header;
        size_t frameBytes;  // one 4:2:0 frame follows the header where the file passes
        bool passes;
    } cases[] = {
        {"W12288 H12288 F90000:1", 0, false}, {"W12288 H48 F25:1", 0, false}, {"W64 H8193 F25:1", 0, false},
        {"W64 H48 F90000:1", 0, false},       {"W64 H48 F241:1", 0, false},   {"W8192 H16 F240:1", 8192 * 24, true},
        {"W64 H48 F25:1", 64 * 72, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        const std::string path =
            dir_->Write("big.y4m", std::string("YUV4MPEG2 ") + c.header + " Ip A1:1 C420jpeg\nFRAME\n" +
                                       std::string(c.frameBytes, '\x80'));
        const ffmpeg_avinfo info = Probe(path);
        if (c.passes) {
            EXPECT_GT(info.width, 0);
            EXPECT_GT(info.fps, 0);
        } else {
            const ffmpeg_avinfo zero{};
            EXPECT_EQ(std::memcmp(&info, &zero, sizeof(info)), 0);
        }
    }
}

// A stream whose header gives a negative or one-sided size refuses the file too.
TEST_F(MediaProbeTest, ANegativeOrOneSidedPictureSizeRefusesTheFile) {
    // A size of 0 x 0 passes: a stream that gives no size at all is accepted, unlike one that
    // gives only half of it.
    const struct {
        int width, height;
        bool passes;
    } cases[] = {{-64, 48, false}, {64, -48, false}, {64, 0, false}, {0, 0, true}, {64, 48, true}};
    for (const auto& c : cases) {
        AVFormatContext* context = avformat_alloc_context();
        ASSERT_NE(context, nullptr);
        AVStream* stream = avformat_new_stream(context, nullptr);
        ASSERT_NE(stream, nullptr);
        stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        stream->codecpar->width = c.width;
        stream->codecpar->height = c.height;
        stream->r_frame_rate = AVRational{25, 1};
        ffmpeg_avinfo info{};
        EXPECT_EQ(MediaProbe::Fill(context, &info), c.passes) << c.width << "x" << c.height;
        // This context was allocated, not opened from an input, so it is freed directly; that
        // frees its stream as well.
        avformat_free_context(context);
    }
}

TEST_F(MediaProbeTest, PrintedRatesReadAsFFmpegPrintsThem) {
    // FFmpeg prints whole thousands with a k, so 1000 appears as 1k and reads as 1, and 90000
    // appears as 90k and reads as 90. Other rates lose only their fraction, as 29.97 does.
    const struct {
        double rate;
        int reads;
    } cases[] = {{0.0, 0}, {29.97, 29}, {25.0, 25}, {1000.0, 1}, {90000.0, 90}, {12.5, 12}};
    for (const auto& c : cases) EXPECT_EQ(MediaProbe::PrintedRate(c.rate), c.reads) << c.rate;
}

TEST_F(MediaProbeTest, APlaylistNamingANetworkAddressDoesNotReachIt) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof(address);
    // The address was bound with port 0, which lets the system choose a free port; the chosen one
    // is read back for the playlist.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/segment.ts";
    const std::string playlist =
        dir_->Write("list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n" + url + "\n#EXT-X-ENDLIST\n");
    const ffmpeg_avinfo info = Probe(playlist);
    // The kernel completes connections to a listening socket without accept, so an attempt made
    // during the probe would already be queued. That is why a poll with no waiting time is enough.
    pollfd waiting{listener, POLLIN, 0};
    EXPECT_EQ(poll(&waiting, 1, 0), 0) << "nobody connected";
    close(listener);
    EXPECT_EQ(info.width, 0);
    EXPECT_EQ(info.channels, 0);
}

TEST_F(MediaProbeTest, RegisteringMakesTheDevicesAvailable) {
    // lavfi is an input device of libavdevice and not a format of libavformat, so the lookup finds
    // it only once the devices are registered.
    ffmpeg_register_all();
    EXPECT_NE(av_find_input_format("lavfi"), nullptr);
}

}  // namespace
