// UTF-8 to and from wide text and GBK, on 20 bytes and on 4 KiB. The GBK path uses the per-thread cached iconv
// converters; the "OpenPerCall" case opens a converter for every call, for comparison. Each conversion is paired
// with the plain library: iconv straight between the two encodings through a converter kept open.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>

#include "BenchRatio.h"
#include "base/TextConv.h"

namespace {

// Mixed Chinese and ASCII text of about `bytes` UTF-8 bytes.
std::string MakeText(size_t bytes) {
    const std::string unit =
        "\xE4\xB8\xAD\xE6\x96\x87"
        "ab";  // two CJK characters and two letters: 8 bytes
    std::string text;
    while (text.size() + unit.size() <= bytes) text += unit;
    while (text.size() < bytes) text += 'x';
    return text;
}

void Args(benchmark::internal::Benchmark* b) { b->Arg(20)->Arg(4096); }

void BM_Utf8ToWide(benchmark::State& state) {
    const std::string text = MakeText(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(base::Utf8ToWide(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8ToWide)->Apply(Args);

void BM_WideToUtf8(benchmark::State& state) {
    const std::wstring wide = base::Utf8ToWide(MakeText(static_cast<size_t>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(base::WideToUtf8(wide));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(BM_WideToUtf8)->Apply(Args);

void BM_Utf8ToGbk(benchmark::State& state) {
    const std::string text = MakeText(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(base::Utf8ToAnsi(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8ToGbk)->Apply(Args);

void BM_GbkToUtf8(benchmark::State& state) {
    const std::string gbk = base::Utf8ToAnsi(MakeText(static_cast<size_t>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(base::AnsiToUtf8(gbk));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(BM_GbkToUtf8)->Apply(Args);

// What a converter opened per call would cost: iconv_open + convert + iconv_close for UTF-8 to GBK.
void BM_Utf8ToGbkOpenPerCall(benchmark::State& state) {
    const std::string text = MakeText(static_cast<size_t>(state.range(0)));
    std::string out(text.size() * 2 + 16, '\0');
    for (auto _ : state) {
        iconv_t cd = iconv_open("CP936", "UTF-8");
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char* dst = out.data();
        size_t dstLeft = out.size();
        iconv(cd, &in, &inLeft, &dst, &dstLeft);
        iconv_close(cd);
        benchmark::DoNotOptimize(dst);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8ToGbkOpenPerCall)->Apply(Args);

// The plain library: one iconv converter opened once and reset for every call, straight between the two encodings.
std::string Iconv(iconv_t cd, const std::string& text, size_t outFactor) {
    std::string out(text.size() * outFactor + 16, '\0');
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    iconv(cd, &in, &inLeft, &dst, &dstLeft);
    out.resize(out.size() - dstLeft);
    return out;
}

void IconvCase(benchmark::State& state, const char* to, const char* from, const std::string& text, size_t outFactor) {
    iconv_t cd = iconv_open(to, from);
    for (auto _ : state) benchmark::DoNotOptimize(Iconv(cd, text, outFactor));
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * state.range(0)));
}

void BM_IconvUtf8ToWide(benchmark::State& state) {
    IconvCase(state, "WCHAR_T", "UTF-8", MakeText(static_cast<size_t>(state.range(0))), 4);
}
BENCHMARK(BM_IconvUtf8ToWide)->Apply(Args);

void BM_IconvWideToUtf8(benchmark::State& state) {
    const std::wstring wide = base::Utf8ToWide(MakeText(static_cast<size_t>(state.range(0))));
    const std::string bytes(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
    IconvCase(state, "UTF-8", "WCHAR_T", bytes, 1);
}
BENCHMARK(BM_IconvWideToUtf8)->Apply(Args);

void BM_IconvUtf8ToGbk(benchmark::State& state) {
    IconvCase(state, "CP936", "UTF-8", MakeText(static_cast<size_t>(state.range(0))), 2);
}
BENCHMARK(BM_IconvUtf8ToGbk)->Apply(Args);

void BM_IconvGbkToUtf8(benchmark::State& state) {
    IconvCase(state, "UTF-8", "CP936", base::Utf8ToAnsi(MakeText(static_cast<size_t>(state.range(0)))), 2);
}
BENCHMARK(BM_IconvGbkToUtf8)->Apply(Args);

VK_BENCH_RATIO(toWide, "UTF-8 to wide", "BM_Utf8ToWide", "BM_IconvUtf8ToWide");
VK_BENCH_RATIO(fromWide, "wide to UTF-8", "BM_WideToUtf8", "BM_IconvWideToUtf8");
VK_BENCH_RATIO(toGbk, "UTF-8 to GBK", "BM_Utf8ToGbk", "BM_IconvUtf8ToGbk");
VK_BENCH_RATIO(fromGbk, "GBK to UTF-8", "BM_GbkToUtf8", "BM_IconvGbkToUtf8");

}  // namespace
