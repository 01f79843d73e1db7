// The synthetic video capture kind: colour bars from a paced thread.
#include "common/TestPatternSource.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "common/EngineFormats.h"
#include "common/ModuleTable.h"
#include "common/ObsSource.h"
#include "common/PacedLoop.h"
#include "common/SyntheticDevices.h"
#include "win/Clock.h"

namespace obs_func {

namespace {

// Feeds libobs a fake capture input with pictures prepared in memory. Install puts the callbacks
// into the module table; Create copies the global format and clip path into a new PatternInstance,
// so later SetFormat or SetClip calls leave running sources alone. The instance builds its planes
// once through MakePicture, then its loop calls Send, which may read a clip frame, may draw the
// frame number, and hands the planes to libobs. The format and the clip path share g_formatMutex;
// the two atomic counters span the sources of the process.
constexpr char kName[] = "Test Pattern";
constexpr char kRealFps[] = "realfps";
constexpr uint64_t kNsPerMs = 1'000'000;
constexpr uint8_t kNumberOne = 235;
constexpr uint8_t kNumberZero = 16;
// Close to the midpoint of 16 and 235, so encoding may shift a block by more than 100 levels
// either way before its bit flips.
constexpr int kNumberThreshold = 128;

// One table serves the RGB and the YUV layouts, so a change of format keeps the same bars. Each
// row is r, g, b, y, u, v.
const TestPatternSource::Bar kBars[TestPatternSource::kBarCount] = {
    {255, 255, 255, 235, 128, 128},
    {255, 0, 0, 81, 90, 240},
    {0, 255, 0, 145, 54, 34},
    {0, 0, 255, 41, 240, 110},
};

std::mutex g_formatMutex;
TestPatternSource::Format g_format;
std::string g_clip;
std::atomic<uint64_t> g_frames{0};
std::atomic<int> g_alive{0};

// 16 blocks of 32 pixels make 512, the narrowest picture Send draws a number into.
constexpr uint32_t kNumberWidth = TestPatternSource::kNumberBits * TestPatternSource::kNumberBlock;

// The packed 4:2:2 formats are left out because their luma bytes alternate with chroma, while
// DrawNumber writes runs of adjacent luma bytes.
bool HasLumaPlane(int format) {
    return format == kEngineFormatI420 || format == kEngineFormatNV12 || format == kEngineFormatI444 ||
           format == kEngineFormatY800;
}

// Scales x to a bar index: at width 640, x = 159 gives 636 / 640 = 0 and x = 160 gives 1. With x
// below width the result stays within 0..3; the 64-bit product cannot overflow.
int BarAt(uint32_t x, uint32_t width) {
    return width == 0 ? 0 : static_cast<int>(uint64_t{x} * TestPatternSource::kBarCount / width);
}

// The planes of one pattern frame in the engine format, with their line sizes.
struct Picture {
    std::vector<uint8_t> planes[3];
    uint32_t linesize[3] = {};
};

// Rows are tightly packed, so the line size equals the row's bytes. Chroma size comes from the
// caller, which lets one routine serve 4:2:0 and 4:4:4.
void FillYuvPlanar(Picture& pic, uint32_t w, uint32_t h, uint32_t cw, uint32_t ch, bool interleavedChroma) {
    pic.linesize[0] = w;
    pic.planes[0].resize(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) pic.planes[0][size_t{y} * w + x] = kBars[BarAt(x, w)].y;
    if (interleavedChroma) {
        pic.linesize[1] = cw * 2;
        pic.planes[1].resize(size_t{cw} * 2 * ch);
        for (uint32_t y = 0; y < ch; ++y) {
            for (uint32_t x = 0; x < cw; ++x) {
                // The bar is looked up against the chroma width, so colour edges meet the luma
                // edges: at 640 luma and 320 chroma pixels, chroma x = 80 and luma x = 160 both
                // start bar 1.
                const TestPatternSource::Bar& bar = kBars[BarAt(x, cw)];
                pic.planes[1][size_t{y} * cw * 2 + x * 2] = bar.u;
                pic.planes[1][size_t{y} * cw * 2 + x * 2 + 1] = bar.v;
            }
        }
        return;
    }
    for (int p = 1; p <= 2; ++p) {
        pic.linesize[p] = cw;
        pic.planes[p].resize(size_t{cw} * ch);
        for (uint32_t y = 0; y < ch; ++y)
            for (uint32_t x = 0; x < cw; ++x) {
                const TestPatternSource::Bar& bar = kBars[BarAt(x, cw)];
                pic.planes[p][size_t{y} * cw + x] = p == 1 ? bar.u : bar.v;
            }
    }
}

// Packed 4:2:2: byte order of one pixel pair by format (Y0, U, Y1, V positions).
void FillPacked422(Picture& pic, uint32_t w, uint32_t h, int format) {
    // An odd width rounds up to a whole pair: 641 pixels take 321 pairs and a line of 1284 bytes.
    const uint32_t pairs = (w + 1) / 2;
    pic.linesize[0] = pairs * 4;
    pic.planes[0].resize(size_t{pic.linesize[0]} * h);
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = pic.planes[0].data() + size_t{y} * pic.linesize[0];
        for (uint32_t pair = 0; pair < pairs; ++pair) {
            // Both pixels of a pair share one chroma sample, so the left pixel's bar decides the
            // whole pair.
            const TestPatternSource::Bar& bar = kBars[BarAt(pair * 2, w)];
            uint8_t* px = row + pair * 4;
            if (format == kEngineFormatYUY2) {
                px[0] = bar.y, px[1] = bar.u, px[2] = bar.y, px[3] = bar.v;
            } else if (format == kEngineFormatYVYU) {
                px[0] = bar.y, px[1] = bar.v, px[2] = bar.y, px[3] = bar.u;
            } else {  // UYVY
                px[0] = bar.u, px[1] = bar.y, px[2] = bar.v, px[3] = bar.y;
            }
        }
    }
}

// 32-bit pixels: B, G, R, A (or X) in memory for every engine 32-bit code.
void FillPacked32(Picture& pic, uint32_t w, uint32_t h) {
    pic.linesize[0] = w * 4;
    pic.planes[0].resize(size_t{w} * 4 * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const TestPatternSource::Bar& bar = kBars[BarAt(x, w)];
            uint8_t* px = pic.planes[0].data() + (size_t{y} * w + x) * 4;
            px[0] = bar.b, px[1] = bar.g, px[2] = bar.r, px[3] = 255;
        }
}

Picture MakePicture(const TestPatternSource::Format& f) {
    Picture pic;
    // Rounding up gives the last odd column or row a chroma sample of its own: width 641 has 321.
    const uint32_t cw = (f.width + 1) / 2;
    const uint32_t ch = (f.height + 1) / 2;
    switch (f.format) {
        case kEngineFormatI420:
            FillYuvPlanar(pic, f.width, f.height, cw, ch, false);
            break;
        case kEngineFormatNV12:
            FillYuvPlanar(pic, f.width, f.height, cw, ch, true);
            break;
        case kEngineFormatI444:
            FillYuvPlanar(pic, f.width, f.height, f.width, f.height, false);
            break;
        case kEngineFormatYVYU:
        case kEngineFormatYUY2:
        case kEngineFormatUYVY:
            FillPacked422(pic, f.width, f.height, f.format);
            break;
        case kEngineFormatY800:
            FillYuvPlanar(pic, f.width, f.height, 0, 0, false);
            pic.planes[1].clear(), pic.planes[2].clear();
            pic.linesize[1] = pic.linesize[2] = 0;
            break;
        // Any code not listed above gets the 32-bit layout.
        default:
            FillPacked32(pic, f.width, f.height);
            break;
    }
    return pic;
}

// The clip's next frame into the I420 planes of `pic`, from its start again at its end.
void ReadClipFrame(std::ifstream& clip, Picture& pic) {
    // The second attempt runs only after a short read and starts at the file's beginning, so a
    // partial frame at the clip's end is overwritten rather than sent. The plane sizes set the
    // bytes per frame: 640 x 480 takes 307200 + 76800 + 76800 = 460800.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool whole = true;
        for (std::vector<uint8_t>& plane : pic.planes)
            whole =
                whole && clip.read(reinterpret_cast<char*>(plane.data()), static_cast<std::streamsize>(plane.size()));
        if (whole) return;
        // The short read left the stream's fail bit set, and seekg does nothing on a failed
        // stream, so the flags must be cleared first.
        clip.clear();
        clip.seekg(0);
    }
}

class PatternInstance {
public:
    // format_ is declared before picture_, so MakePicture sees the format already adjusted for a
    // clip. If the clip cannot be opened, the source sends the bars in I420.
    PatternInstance(obs_source_t* source, TestPatternSource::Format format, const std::string& clip)
        : source_(source), format_(WithClipFormat(format, clip)), picture_(MakePicture(format_)) {
        if (!clip.empty()) clip_.open(clip, std::ios::binary);
        g_alive.fetch_add(1);
        // Created last, so that Send finds the clip open and the planes filled. The period is
        // passed as the ratio 1000 / fps, so 30 fps is not rounded to 33 ms here.
        loop_ = std::make_unique<PacedLoop>(1000, format.fps, [this] { Send(); });
    }

    ~PatternInstance() {
        // The loop ends before the count drops, so Alive no longer includes this source only once
        // its sending has stopped.
        loop_.reset();
        g_alive.fetch_sub(1);
    }

    uint32_t width() const { return format_.width; }
    uint32_t height() const { return format_.height; }
    uint32_t fps() const { return format_.fps; }

private:
    static TestPatternSource::Format WithClipFormat(TestPatternSource::Format format, const std::string& clip) {
        if (!clip.empty()) format.format = kEngineFormatI420;
        return format;
    }

    void Send() {
        // The clip is read before the number is drawn; the other order would overwrite the number
        // with clip pixels.
        if (clip_.is_open()) ReadClipFrame(clip_, picture_);
        // DrawNumber checks no bounds, so pictures under 512 x 32 go out without a number. With
        // the bars the same planes are reused each time, and the new number simply covers the last
        // one.
        if (format_.numbered && HasLumaPlane(format_.format) && format_.width >= kNumberWidth &&
            format_.height >= TestPatternSource::kNumberBlock)
            TestPatternSource::DrawNumber(picture_.planes[0].data(), static_cast<int>(picture_.linesize[0]), sent_);
        ++sent_;
        obs_source_frame frame{};
        size_t total = 0;
        for (int p = 0; p < 3; ++p) {
            // A plane the format lacks goes out as a null pointer, not as the data pointer of an
            // empty vector.
            frame.data[p] = picture_.planes[p].empty() ? nullptr : picture_.planes[p].data();
            frame.linesize[p] = picture_.linesize[p];
            total += picture_.planes[p].size();
        }
        frame.width = format_.width;
        frame.height = format_.height;
        frame.timestamp = win::NowMs() * kNsPerMs;
        frame.size = total;
        frame.format = format_.format;
        // Matches the limited-range BT.601 values in kBars; another matrix or range here would
        // shift the displayed colours.
        video_format_get_parameters(VIDEO_CS_601, VIDEO_RANGE_PARTIAL, frame.color_matrix, frame.color_range_min,
                                    frame.color_range_max);
        obs_source_output_video(source_, &frame);
        // Counted after the output call returns, so a test that sees the count rise knows that the
        // call for that frame is over.
        g_frames.fetch_add(1);
    }

    obs_source_t* source_;
    const TestPatternSource::Format format_;
    Picture picture_;                  // the bars, or the clip's frame being sent
    std::ifstream clip_;               // the send thread's own
    uint32_t sent_ = 0;                // frames sent, the send thread's own
    std::unique_ptr<PacedLoop> loop_;  // last: stops before the rest goes
};

const char* GetName(void*) { return kName; }

void* Create(obs_data_t* settings, obs_source_t* source) {
    (void)settings;
    // The path is copied in a scope of its own because CurrentFormat locks the same mutex, and
    // locking a std::mutex twice on one thread is undefined and typically deadlocks.
    std::string clip;
    {
        std::lock_guard<std::mutex> lock(g_formatMutex);
        clip = g_clip;
    }
    return new PatternInstance(source, TestPatternSource::CurrentFormat(), clip);
}

// Deleting the instance ends its loop, so this waits for the source's sending to stop.
void Destroy(void* data) { delete static_cast<PatternInstance*>(data); }

uint32_t Width(void* data) { return static_cast<PatternInstance*>(data)->width(); }

uint32_t Height(void* data) { return static_cast<PatternInstance*>(data)->height(); }

void Update(void* data, obs_data_t* settings) {
    obs_data_set_int(settings, kRealFps, static_cast<PatternInstance*>(data)->fps());
}

obs_properties_t* CameraProperties(void*) { return SyntheticDevices::Properties(SyntheticDeviceKind::Camera); }

obs_properties_t* WindowProperties(void*) { return SyntheticDevices::Properties(SyntheticDeviceKind::Window); }

obs_properties_t* NoProperties(void*) { return nullptr; }

}  // namespace

void TestPatternSource::Install(const std::string& id, Role role) {
    // Zero-initialised, so callbacks that are not set below stay null.
    obs_source_info row{};
    row.type = OBS_SOURCE_TYPE_INPUT;
    // The async flag tells libobs that frames are pushed through obs_source_output_video instead
    // of being drawn by a render callback.
    row.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_ASYNC;
    row.get_name = GetName;
    row.create = Create;
    row.destroy = Destroy;
    row.get_width = Width;
    row.get_height = Height;
    row.update = Update;
    switch (role) {
        case Role::Camera:
            row.get_properties = CameraProperties;
            break;
        case Role::Window:
            row.get_properties = WindowProperties;
            break;
        case Role::Screen:
            row.get_properties = NoProperties;
            break;
    }
    ModuleTable::SetSource(id, row);
}

void TestPatternSource::SetFormat(const Format& format) {
    std::lock_guard<std::mutex> lock(g_formatMutex);
    g_format = format;
}

void TestPatternSource::SetClip(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_formatMutex);
    g_clip = path;
}

TestPatternSource::Format TestPatternSource::CurrentFormat() {
    std::lock_guard<std::mutex> lock(g_formatMutex);
    return g_format;
}

const TestPatternSource::Bar& TestPatternSource::BarColour(int index) { return kBars[index]; }

// Only the low 16 bits are drawn, so 65536 looks like 0. For 5 (binary 101) the blocks at x =
// 0..31 and 64..95 are white and the other 14 black.
void TestPatternSource::DrawNumber(uint8_t* luma, int stride, uint32_t number) {
    for (int bit = 0; bit < kNumberBits; ++bit) {
        const uint8_t value = ((number >> bit) & 1u) != 0 ? kNumberOne : kNumberZero;
        for (int y = 0; y < kNumberBlock; ++y)
            std::memset(luma + static_cast<size_t>(y) * stride + static_cast<size_t>(bit) * kNumberBlock, value,
                        kNumberBlock);
    }
}

// Sampling pixels 12..19 of each block keeps clear of the edges, where encoding blurs neighbouring
// blocks together. Nothing marks a picture as numbered: plain bars 640 wide read as 31775, because
// the white and green bars pass the threshold.
uint32_t TestPatternSource::ReadNumber(const uint8_t* luma, int stride) {
    constexpr int kSample = 8;  // the middle kSample x kSample pixels of each block
    constexpr int kFrom = (kNumberBlock - kSample) / 2;
    uint32_t number = 0;
    for (int bit = 0; bit < kNumberBits; ++bit) {
        int sum = 0;
        for (int y = kFrom; y < kFrom + kSample; ++y)
            for (int x = kFrom; x < kFrom + kSample; ++x)
                sum += luma[static_cast<size_t>(y) * stride + static_cast<size_t>(bit) * kNumberBlock + x];
        // Compares the sum with 128 x 64 = 8192, which avoids a division; a clean white block sums
        // to 15040 and a black one to 1024.
        if (sum >= kNumberThreshold * kSample * kSample) number |= 1u << bit;
    }
    return number;
}

uint64_t TestPatternSource::FramesDelivered() { return g_frames.load(); }

int TestPatternSource::Alive() { return g_alive.load(); }

}  // namespace obs_func
