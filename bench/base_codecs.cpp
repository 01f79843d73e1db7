// The byte codecs of the shared base library against the plain libraries a deliverable would otherwise call: MD5
// against OpenSSL's EVP digest, Base64 against OpenSSL's EVP block coder, gzip inflation (bounded, growing output)
// against zlib inflating into a buffer of the known size.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <string>

#include "BenchRatio.h"
#include "base/Base64.h"
#include "base/GzipInflate.h"
#include "base/MD5.h"
#include "support/GzipBytes.h"

namespace {

// Bytes of a reply-like text: JSON members with numbers and Chinese text.
std::string MakeBytes(size_t length) {
    // The text depends on the length alone, so both sides of a pair work on identical bytes. i *
    // 7919 fits an int up to i = 271181; the largest size used here, 1 MiB, needs fewer than 30000
    // items of at least 35 bytes.
    std::string out;
    for (int i = 0; out.size() < length; ++i) {
        out += "{\"id\":" + std::to_string(i * 7919) + ",\"name\":\"\xE7\x9B\xB4\xE6\x92\xAD\",\"on\":true},";
    }
    // Cuts the last item to the exact length, perhaps inside a character: for 64 bytes, two items
    // of 35 and 38 bytes make 73, and 9 are dropped. The codecs see plain bytes, so the text need
    // not be valid JSON.
    out.resize(length);
    return out;
}

// A short input, where the fixed cost per call weighs most, and 64 KiB, where the cost per byte
// does. Both sides of a pair must use the same sizes to be comparable.
void Sizes(benchmark::internal::Benchmark* b) { b->Arg(64)->Arg(64 << 10); }

void BM_Md5(benchmark::State& state) {
    const std::string data = MakeBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Built anew in each iteration, so setting up the digest is timed along with the hashing,
        // as it is in the one-shot EVP_Digest call.
        base::MD5 md5(data);
        benchmark::DoNotOptimize(md5.Digest());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Md5)->Apply(Sizes);

void BM_OpensslMd5(benchmark::State& state) {
    const std::string data = MakeBytes(static_cast<size_t>(state.range(0)));
    // Room for the longest digest EVP knows; MD5 fills 16 bytes and sets length to 16.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_OpensslMd5)->Apply(Sizes);

void BM_Base64Encode(benchmark::State& state) {
    const std::string data = MakeBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(base::Base64Encode(data));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Base64Encode)->Apply(Sizes);

void BM_OpensslBase64Encode(benchmark::State& state) {
    const std::string data = MakeBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Four characters for every three bytes begun, plus one for the NUL that EVP_EncodeBlock
        // appends: 64 bytes give 4 * 22 + 1 = 89. The allocation is part of the timed work.
        std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
        const int n =
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
        // The returned count leaves out the NUL, so 89 becomes 88.
        out.resize(static_cast<size_t>(n));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_OpensslBase64Encode)->Apply(Sizes);

void BM_Base64Decode(benchmark::State& state) {
    const std::string text = base::Base64Encode(MakeBytes(static_cast<size_t>(state.range(0))));
    // One string serves all iterations, whereas the OpenSSL side below makes a new one each time.
    std::string out;
    for (auto _ : state) {
        if (!base::Base64Decode(text, &out)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out);
    }
    // Throughput counts the Base64 text read, not the bytes decoded; the OpenSSL side has to count
    // the same way.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64Decode)->Apply(Sizes);

void BM_OpensslBase64Decode(benchmark::State& state) {
    const std::string text = base::Base64Encode(MakeBytes(static_cast<size_t>(state.range(0))));
    for (auto _ : state) {
        // EVP_DecodeBlock writes three bytes for every four characters and counts the padding as
        // zero bytes. The 88 characters of a 64-byte input give 66 bytes, and the two extra ones
        // are not trimmed here.
        std::string out(3 * (text.size() / 4), '\0');
        const int n =
            EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        if (n < 0) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_OpensslBase64Decode)->Apply(Sizes);

// Sizes of the plain text, not of the gzip data, which is made from it before the loop.
void InflateSizes(benchmark::internal::Benchmark* b) { b->Arg(4 << 10)->Arg(1 << 20); }

void BM_GzipInflate(benchmark::State& state) {
    const std::string plain = MakeBytes(static_cast<size_t>(state.range(0)));
    const std::string gzip = vktest::Gzip(plain);
    std::string out;
    for (auto _ : state) {
        if (base::GzipInflate(gzip.data(), gzip.size(), out) != base::InflateStatus::kOk) {
            state.SkipWithError("inflate failed");
        }
        benchmark::DoNotOptimize(out);
    }
    // Counts the bytes produced rather than the compressed bytes read, as BM_ZlibInflate does.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
}
BENCHMARK(BM_GzipInflate)->Apply(InflateSizes);

void BM_ZlibInflate(benchmark::State& state) {
    const std::string plain = MakeBytes(static_cast<size_t>(state.range(0)));
    const std::string gzip = vktest::Gzip(plain);
    for (auto _ : state) {
        std::string out(plain.size(), '\0');
        // Zeroed because inflateInit2 reads the allocator fields, where null selects zlib's own,
        // and the input fields.
        z_stream z{};
        // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its
        // own format.
        inflateInit2(&z, 16 + MAX_WBITS);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
        z.avail_in = static_cast<uInt>(gzip.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        // The output buffer has exactly the plain size, so one Z_FINISH call can do it all.
        // Anything but Z_STREAM_END means that the stream was not completed.
        if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
        // Frees the state that inflateInit2 allocated in this iteration, also after a failed
        // inflate.
        inflateEnd(&z);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
}
BENCHMARK(BM_ZlibInflate)->Apply(InflateSizes);

// The benchmarks are named as text, which the compiler doesn't check against the functions above,
// so a renamed function needs its name changed here too.
VK_BENCH_RATIO(md5, "MD5", "BM_Md5", "BM_OpensslMd5");
VK_BENCH_RATIO(encode, "Base64 encode", "BM_Base64Encode", "BM_OpensslBase64Encode");
VK_BENCH_RATIO(decode, "Base64 decode", "BM_Base64Decode", "BM_OpensslBase64Decode");
VK_BENCH_RATIO(inflate, "gzip inflate", "BM_GzipInflate", "BM_ZlibInflate");

}  // namespace
