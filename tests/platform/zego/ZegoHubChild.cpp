// A child process of the Zego hub server tests: drives the ZEGO:: functions (its own client) and a peer of its cloud,
// and answers what they saw. Run with VKLIVE_HUB set, so its cloud is the test's hub server's.
//
// Commands: start <user> | login <room> | camera <id> <width> <height> <fps> (a numbered synthetic camera of the
// camera layer) | publish <stream> (the camera) | share-screen <stream> (the X server's primary screen, through the
// screen-capture library into channel 1's external capture device, as the media library feeds it) | play <stream> |
// line <prefix> | rendered <stream> <n> | numbers <stream> <n> | colours <stream> <x>,<y>... |
// peer-login <user> <room> | peer-publish <stream> | peer-frames <stream> <first> <count> <width> <height> |
// peer-side <stream> <text> | peer-play <stream> | peer-count <stream> <n> | peer-seen <stream> <md5> |
// sound <server address> | mic <id> | speaker <id> | mic-mute <id> <0|1> | mic-volume <id> <0-100> | enable-mic <0|1> |
// enable-speaker <0|1> | audio <stream> <0|1> | capturing | heard | delays <stream>. "line" answers the first log line
// that starts with the prefix (bytes outside printable ASCII as \xHH); frames are told by the MD5 of their bytes;
// "numbers" tells the frame codes of the rendered frames ("frames=N first=F last=L gaps=G backwards=B unreadable=U
// dropped=D"); "colours" the last rendered frame's colours at those points (RRGGBB). "sound" makes the process's sound
// server the one at that address; the device calls answer 1 when taken, 0 when refused; "capturing" answers the
// microphone endpoint captured ("none" while nothing is), "heard" the streams whose sound plays and the endpoint they
// play on, "delays" the mean delays from capture of the stream's sound and pictures played since the last ask.
#include <libyuv/convert_argb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "TestFrameParts.h"
#include "ZegoEventLog.h"
#include "audio/SoundServer.h"
#include "base/MD5.h"
#include "dshow/DShowBase.h"
#include "dshow/TestDevices.h"
#include "sound/SpeakerOutput.h"
#include "support/ChildCommands.h"
#include "zego/ExternalRender.h"
#include "zego/LiveRoom.h"
#include "zego/ScreenCapture.h"
#include "zego/TestPattern.h"
#include "zego/ZegoHub.h"
#include "zego/ZegoPeer.h"

namespace {

using vktest::ChildCommands;

constexpr int kWaitMs = 15'000;  // below the test's wait for an answer

std::string Md5(const zego::I420Frame& frame) {
    const std::vector<uint8_t>& data = frame.Data();
    return base::MD5(std::string(reinterpret_cast<const char*>(data.data()), data.size())).ToHexString();
}

std::string Printable(const std::string& text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            out += "\\x";
            out.push_back(kDigits[c >> 4]);
            out.push_back(kDigits[c & 0xF]);
        }
    }
    return out;
}

// The screen-capture library's frames into the device of channel 1's capture factory.
void OnScreenFrame(const char* data, uint32_t length, const zego_screencapture_frame_format* format, uint64_t, uint32_t,
                   void* user) {
    auto* factory = static_cast<zego_test::TestCaptureFactory*>(user);
    zego_test::TestCaptureDevice* device = factory->Device();
    if (device == nullptr) {
        return;
    }
    AVE::VideoCaptureFormat out;
    out.width = format->width;
    out.height = format->height;
    for (int i = 0; i < 4; ++i) {
        out.strides[i] = format->strides[i];
    }
    out.pixelFormat = format->pixel_format;
    device->Push(std::vector<uint8_t>(data, data + length), out);
}

// "frames=N first=F last=L gaps=G backwards=B unreadable=U dropped=D" of the numbers read from rendered frames.
std::string NumberSummary(const std::vector<int64_t>& numbers, uint64_t dropped) {
    int64_t first = -1;
    int64_t last = -1;
    int64_t gaps = 0;
    int64_t backwards = 0;
    int64_t unreadable = 0;
    for (int64_t number : numbers) {
        if (number < 0) {
            ++unreadable;
            continue;
        }
        if (first < 0) {
            first = number;
        } else if (number <= last) {
            ++backwards;
        } else {
            gaps += number - last - 1;
        }
        last = std::max(last, number);
    }
    return "frames=" + std::to_string(numbers.size()) + " first=" + std::to_string(first) +
           " last=" + std::to_string(last) + " gaps=" + std::to_string(gaps) +
           " backwards=" + std::to_string(backwards) + " unreadable=" + std::to_string(unreadable) +
           " dropped=" + std::to_string(dropped);
}

}  // namespace

int main() {
    // Lives to the process's end: the SDK's threads may report while the process exits.
    auto* log = new zego_test::ZegoEventLog;
    log->RegisterAll();
    zego::ZegoHub& hub = zego::ZegoHub::Instance();
    std::shared_ptr<zego::ZegoPeer> peer = hub.AddPeer();

    auto line = [log](const std::string& prefix) {
        log->WaitForLine(prefix, 1, kWaitMs);
        for (const std::string& l : log->LinesOf(prefix)) {
            return Printable(l);
        }
        return std::string("(none)");
    };
    ChildCommands commands;
    commands.Add("start", [&](const std::vector<std::string>& a) {
        unsigned char sign[] = {0x01, 0x02, 0x03};
        ZEGO::EXTERNAL_RENDER::SetVideoRenderType(ZEGO::AV::kVideoRenderTypeExternalI420);
        if (!ZEGO::LIVEROOM::SetUser(a.at(0).c_str(), a.at(0).c_str()) || !ZEGO::LIVEROOM::InitSDK(1234, sign, 3)) {
            return std::string("refused");
        }
        return line("OnInitSDK");
    });
    commands.Add("login", [&](const std::vector<std::string>& a) {
        if (!ZEGO::LIVEROOM::LoginRoom(a.at(0).c_str(), 1, "")) {
            return std::string("refused");
        }
        return line("OnLoginRoom");
    });
    commands.Add("play", [&](const std::vector<std::string>& a) {
        const char* stream = a.at(0).c_str();
        if (!ZEGO::LIVEROOM::StartPlayingStream(stream, nullptr, nullptr) ||
            !ZEGO::EXTERNAL_RENDER::EnableVideoRender(true, stream)) {
            return std::string("refused");
        }
        return line("OnPlayStateUpdate");
    });
    commands.Add("camera", [&](const std::vector<std::string>& a) {
        dshow::test::CameraSpec spec;
        spec.name = L"Numbered Camera";
        spec.path = std::wstring(a.at(0).begin(), a.at(0).end());
        dshow::test::VideoTypeSpec type;
        type.format = dshow::PixelFormat::I420;
        type.width = static_cast<int>(ChildCommands::Number(a, 1));
        type.height = static_cast<int>(ChildCommands::Number(a, 2));
        type.interval = dshow::kUnitsPerSecond / std::max<int64_t>(ChildCommands::Number(a, 3), 1);
        spec.types = {type};
        spec.numbered = true;
        dshow::test::AddCamera(spec);
        return std::string("ok");
    });
    auto* screenFeed = new zego_test::TestCaptureFactory;  // lives to the process's end
    commands.Add("share-screen", [&](const std::vector<std::string>& a) {
        ZEGO::VCAP::SetVideoCaptureFactory(screenFeed, 1);
        zego_screencapture_reg_frame_notify(&OnScreenFrame, screenFeed);
        uint32_t count = 0;
        if (zego_screencapture_init() != 0 || zego_screencapture_set_capture_video_pixel_format(4) != 0) {
            return std::string("refused");
        }
        const zego_screencapture_screen_item* screens = zego_screencapture_enum_screen_list(&count);
        std::string primary;
        for (uint32_t i = 0; i < count; ++i) {
            if (primary.empty() || screens[i].is_primary != 0) {
                primary = screens[i].name;
            }
        }
        if (zego_screencapture_set_target_screen(primary.c_str()) != 0 || zego_screencapture_start_capture() != 0 ||
            !ZEGO::LIVEROOM::StartPublishing2("", a.at(0).c_str(), 0, nullptr, 1)) {
            return std::string("refused");
        }
        return line("OnPublishStateUpdate");
    });
    commands.Add("publish", [&](const std::vector<std::string>& a) {
        if (!ZEGO::LIVEROOM::EnableCamera(true, 0) || !ZEGO::LIVEROOM::StartPublishing("", a.at(0).c_str(), 0, "")) {
            return std::string("refused");
        }
        return line("OnPublishStateUpdate");
    });
    commands.Add("line", [&](const std::vector<std::string>& a) { return line(a.at(0)); });
    commands.Add("rendered", [&](const std::vector<std::string>& a) {
        log->WaitForRender(a.at(0), static_cast<size_t>(ChildCommands::Number(a, 1)), kWaitMs);
        const zego_test::ZegoEventLog::Rendered rendered = log->RenderedOf(a.at(0));
        return std::to_string(rendered.count) + " " + (rendered.last ? Md5(*rendered.last) : "");
    });
    commands.Add("numbers", [&](const std::vector<std::string>& a) {
        log->WaitForRender(a.at(0), static_cast<size_t>(ChildCommands::Number(a, 1)), kWaitMs);
        return NumberSummary(log->RenderedOf(a.at(0)).numbers, hub.Client().RenderDropped(a.at(0)));
    });
    commands.Add("colours", [&](const std::vector<std::string>& a) {
        const std::shared_ptr<const zego::I420Frame> frame = log->RenderedOf(a.at(0)).last;
        if (!frame) {
            return std::string("no frame");
        }
        std::vector<uint32_t> argb(static_cast<size_t>(frame->Width()) * frame->Height());
        libyuv::I420ToARGB(frame->Y(), frame->Width(), frame->U(), frame->ChromaWidth(), frame->V(),
                           frame->ChromaWidth(), reinterpret_cast<uint8_t*>(argb.data()), frame->Width() * 4,
                           frame->Width(), frame->Height());
        std::string out = std::to_string(frame->Width()) + "x" + std::to_string(frame->Height());
        for (size_t i = 1; i < a.size(); ++i) {
            const size_t comma = a[i].find(',');
            const int x = std::stoi(a[i].substr(0, comma));
            const int y = std::stoi(a[i].substr(comma + 1));
            if (x < 0 || y < 0 || x >= frame->Width() || y >= frame->Height()) {
                out += " outside";
                continue;
            }
            char hex[8];
            std::snprintf(hex, sizeof(hex), "%06X", argb[static_cast<size_t>(y) * frame->Width() + x] & 0xFFFFFF);
            out += std::string(" ") + hex;
        }
        return out;
    });
    commands.Add("peer-login", [&](const std::vector<std::string>& a) {
        return std::to_string(peer->Login(a.at(0), a.at(0), a.at(1)));
    });
    commands.Add("peer-publish",
                 [&](const std::vector<std::string>& a) { return std::to_string(peer->Publish(a.at(0))); });
    commands.Add("peer-frames", [&](const std::vector<std::string>& a) {
        const int64_t first = ChildCommands::Number(a, 1);
        const int64_t count = ChildCommands::Number(a, 2);
        const int width = static_cast<int>(ChildCommands::Number(a, 3));
        const int height = static_cast<int>(ChildCommands::Number(a, 4));
        int code = 0;
        std::string last;
        for (int64_t i = first; i < first + count && code == 0; ++i) {
            std::shared_ptr<zego::I420Frame> frame = zego::TestPattern::Make(width, height, static_cast<uint64_t>(i));
            if (i + 1 == first + count) {
                last = Md5(*frame);
            }
            code = peer->SendFrame(a.at(0), std::move(frame));
        }
        return std::to_string(code) + " " + last;
    });
    commands.Add("peer-side", [&](const std::vector<std::string>& a) {
        return std::to_string(peer->SendSideInfo(a.at(0), a.at(1)));
    });
    commands.Add("peer-play", [&](const std::vector<std::string>& a) { return std::to_string(peer->Play(a.at(0))); });
    commands.Add("peer-count", [&](const std::vector<std::string>& a) {
        const auto n = static_cast<size_t>(ChildCommands::Number(a, 1));
        peer->WaitUntil([&] { return peer->FrameCount(a.at(0)) >= n; }, kWaitMs);
        return std::to_string(std::min(peer->FrameCount(a.at(0)), n));
    });
    commands.Add("peer-seen", [&](const std::vector<std::string>& a) {
        const std::string& stream = a.at(0);
        auto seen = [&] {
            for (const auto& frame : peer->Frames(stream)) {
                if (Md5(*frame) == a.at(1)) {
                    return true;
                }
            }
            return false;
        };
        const bool found = peer->WaitUntil(seen, kWaitMs);
        return std::string(found ? "seen" : "not seen") + " after " + std::to_string(peer->FrameCount(stream));
    });
    auto taken = [](bool taken) { return std::string(taken ? "1" : "0"); };
    commands.Add("sound", [&](const std::vector<std::string>& a) {
        audio::test::UseSoundServer(a.at(0));
        return std::string("ok");
    });
    commands.Add("mic", [&](const std::vector<std::string>& a) {
        return taken(ZEGO::LIVEROOM::SetAudioDevice(ZEGO::AV::kAudioDeviceInput, a.at(0).c_str()));
    });
    commands.Add("speaker", [&](const std::vector<std::string>& a) {
        return taken(ZEGO::LIVEROOM::SetAudioDevice(ZEGO::AV::kAudioDeviceOutput, a.at(0).c_str()));
    });
    commands.Add("mic-mute", [&](const std::vector<std::string>& a) {
        return taken(ZEGO::LIVEROOM::SetMicDeviceMute(a.at(0).c_str(), ChildCommands::Number(a, 1) != 0));
    });
    commands.Add("mic-volume", [&](const std::vector<std::string>& a) {
        return taken(
            ZEGO::LIVEROOM::SetMicDeviceVolume(a.at(0).c_str(), static_cast<int>(ChildCommands::Number(a, 1))));
    });
    commands.Add("enable-mic", [&](const std::vector<std::string>& a) {
        return taken(ZEGO::LIVEROOM::EnableMic(ChildCommands::Number(a, 0) != 0));
    });
    commands.Add("enable-speaker", [&](const std::vector<std::string>& a) {
        return taken(ZEGO::LIVEROOM::EnableSpeaker(ChildCommands::Number(a, 0) != 0));
    });
    commands.Add("audio", [&](const std::vector<std::string>& a) {
        return taken(ZEGO::LIVEROOM::ActivateAudioPlayStream(a.at(0).c_str(), ChildCommands::Number(a, 1) != 0));
    });
    commands.Add("capturing", [&](const std::vector<std::string>&) {
        zego::ZegoSound& sound = hub.Client().Sound();
        return sound.Capturing() ? sound.CapturedEndpoint() : std::string("none");
    });
    // The mean delays from capture, over what was played since the last ask: the sound's to the speaker (its writing
    // plus the speaker's buffer), the pictures' to the render callback; "-" for none.
    zego::ZegoClient::RenderFigures lastPictures;
    sound::SpeakerMix::Figures lastSound;
    commands.Add("delays", [&](const std::vector<std::string>& a) {
        const zego::ZegoClient::RenderFigures pictures = hub.Client().Rendered(a.at(0));
        const sound::SpeakerMix::Figures sound = hub.Client().Sound().Played();
        auto mean = [](uint64_t sum, uint64_t count, uint64_t plus) {
            return count == 0 ? std::string("-") : std::to_string(sum / count + plus);
        };
        const std::string text =
            "sound " +
            mean(sound.delayMsSum - lastSound.delayMsSum, sound.mixedFrames - lastSound.mixedFrames,
                 sound::SpeakerOutput::kBufferMs) +
            " picture " + mean(pictures.delayMsSum - lastPictures.delayMsSum, pictures.frames - lastPictures.frames, 0);
        lastPictures = pictures;
        lastSound = sound;
        return text;
    });
    commands.Add("heard", [&](const std::vector<std::string>&) {
        const sound::SpeakerMix::Figures figures = hub.Client().Sound().Played();
        std::string text;
        for (const std::string& source : figures.sources) text += source + " ";
        return text + "on " + (figures.endpointId.empty() ? std::string("nothing") : figures.endpointId);
    });
    const int code = commands.Run();
    // Ends at once: the SDK's threads may still run, and nothing of the process needs tearing down.
    std::fflush(nullptr);
    std::_Exit(code);
}
