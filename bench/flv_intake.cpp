// Packets per second through the RTMP output's intake and muxing: the H.264 parse that sets priorities, the bounded
// packet buffer, one FLV tag per packet and a send side that writes to memory; against a plain copy of the same bytes,
// and against libobs's own parse of the packet followed by that copy (what the output adds to the parse it must run).
#include <benchmark/benchmark.h>
#include <obs-avc.h>
#include <obs.h>

#include <cstring>
#include <vector>

#include "BenchRatio.h"
#include "module/obs-outputs/FlvMux.h"
#include "module/obs-outputs/PacketBuffer.h"

namespace {

// One Annex B access unit: a start code and a non-IDR slice of `size` bytes.
std::vector<uint8_t> Unit(size_t size) {
    std::vector<uint8_t> unit = {0, 0, 0, 1, 0x41};
    unit.resize(size, 0x5A);
    return unit;
}

// The encoder's packet of `unit` as frame `frame` of a 30 frames/s stream.
encoder_packet Packet(std::vector<uint8_t>& unit, int64_t frame) {
    encoder_packet packet{};
    packet.type = OBS_ENCODER_VIDEO;
    packet.data = unit.data();
    packet.size = unit.size();
    packet.pts = packet.dts = frame;
    packet.timebase_num = 1;
    packet.timebase_den = 30;
    return packet;
}

void BM_FlvIntake(benchmark::State& state) {
    std::vector<uint8_t> unit = Unit(static_cast<size_t>(state.range(0)));
    rtmp_output::PacketBuffer buffer;
    buffer.Reset(700'000, 900'000);
    std::vector<uint8_t> sent;
    sent.reserve(unit.size() * 2);
    int64_t frame = 0;
    for (auto _ : state) {
        encoder_packet source = Packet(unit, frame++);
        encoder_packet parsed{};
        obs_parse_avc_packet(&parsed, &source);
        buffer.Add(parsed);
        std::optional<encoder_packet> next = buffer.TakeOldest();
        const std::vector<uint8_t> tag = flv_mux::MuxPacket(*next, false);
        sent.assign(tag.begin(), tag.end());
        obs_encoder_packet_release(&*next);
        benchmark::DoNotOptimize(sent.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FlvIntake)->Arg(1500)->Arg(16000);

void BM_PlainIntake(benchmark::State& state) {
    std::vector<uint8_t> unit = Unit(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> sent;
    sent.reserve(unit.size() * 2);
    for (auto _ : state) {
        sent.assign(unit.begin(), unit.end());
        benchmark::DoNotOptimize(sent.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainIntake)->Arg(1500)->Arg(16000);

// libobs's parse (start codes to lengths, priorities), then the plain copy of what it made.
void BM_ParseAndCopy(benchmark::State& state) {
    std::vector<uint8_t> unit = Unit(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> sent;
    sent.reserve(unit.size() * 2);
    int64_t frame = 0;
    for (auto _ : state) {
        encoder_packet source = Packet(unit, frame++);
        encoder_packet parsed{};
        obs_parse_avc_packet(&parsed, &source);
        sent.assign(parsed.data, parsed.data + parsed.size);
        obs_encoder_packet_release(&parsed);
        benchmark::DoNotOptimize(sent.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseAndCopy)->Arg(1500)->Arg(16000);

// Unlike work: the output must parse every packet, the copy does not; the parsed pair holds the goal.
VK_BENCH_RATIO(intake, "packet intake and muxing vs plain copy", "BM_FlvIntake", "BM_PlainIntake",
               vkbench::kInformation);
VK_BENCH_RATIO(parsed, "packet intake and muxing vs libobs parse and copy", "BM_FlvIntake", "BM_ParseAndCopy");

}  // namespace
