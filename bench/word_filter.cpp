// The sensitive-word filter of a chat line as the IM service runs it before sending: the content's text (text items
// and emoticon names in brackets) with every word of a 5,000-word list replaced by "666" (filter mode 1), against the
// same content written without filtering (mode 0). The line holds 640 characters, ASCII and Chinese mixed, with a few
// listed words; the words are 2 to 6 characters, a tenth of them Chinese.
#include <benchmark/benchmark.h>

#include <cctype>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "Service/Im/ChatText.h"
#include "Service/Im/EmoticonList.h"
#include "Service/Im/ItemEmoticon.h"
#include "Service/Im/ItemText.h"

namespace {

constexpr size_t kWords = 5000;
constexpr size_t kLineChars = 640;
const char* const kChinese[] = {"你", "好", "坏", "蛋", "学", "习", "老", "师", "直", "播"};

struct Setup {
    std::vector<std::string> words;
    std::vector<std::string> none;
    Im::EmoticonList emoticons;
    std::unique_ptr<Im::MsgContent> content;
};

Setup& Data() {
    static Setup setup = [] {
        Setup s;
        std::mt19937 random(88);
        auto word = [&random](bool chinese, size_t length) {
            std::string text;
            for (size_t i = 0; i < length; ++i) {
                text += chinese ? kChinese[random() % 10] : std::string(1, static_cast<char>('a' + random() % 26));
            }
            return text;
        };
        for (size_t i = 0; i < kWords; ++i) s.words.push_back(word(i % 10 == 0, 2 + random() % 5));
        std::string line;
        size_t chars = 0;
        while (chars < kLineChars) {
            const bool chinese = random() % 4 == 0;
            const size_t length = std::min<size_t>(1 + random() % 8, kLineChars - chars);
            line += (random() % 16 == 0) ? s.words[random() % kWords].substr(0, length) : word(chinese, length);
            chars += length;
        }
        s.content = std::make_unique<Im::MsgContent>(std::make_unique<Im::ItemText>(line));
        s.content->AppendItem(std::make_unique<Im::ItemEmoticon>("0001"));
        return s;
    }();
    return setup;
}

void BM_FilterMode1(benchmark::State& state) {
    Setup& s = Data();
    s.content->SetFilterMode(1);
    for (auto _ : state) benchmark::DoNotOptimize(Im::FilterContentText(*s.content, s.emoticons, s.words, s.none));
}
BENCHMARK(BM_FilterMode1);

void BM_FilterMode0(benchmark::State& state) {
    Setup& s = Data();
    s.content->SetFilterMode(0);
    for (auto _ : state) benchmark::DoNotOptimize(Im::FilterContentText(*s.content, s.emoticons, s.words, s.none));
}
BENCHMARK(BM_FilterMode0);

// The same replacement written plainly over the standard library: the line's text and the words folded beforehand
// (outside the timing), each word looked for with std::string::find in a folded copy and replaced as the filter does.
void BM_PlainFind(benchmark::State& state) {
    Setup& s = Data();
    s.content->SetFilterMode(0);
    auto fold = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string line = Im::FilterContentText(*s.content, s.emoticons, s.words, s.none);
    std::vector<std::string> folded;
    for (const std::string& word : s.words) folded.push_back(fold(word));
    for (auto _ : state) {
        std::string current = line;
        std::string lower = fold(current);
        for (const std::string& needle : folded) {
            size_t match = lower.find(needle);
            if (match == std::string::npos) continue;
            std::string out;
            size_t copied = 0;
            while (match != std::string::npos) {
                out.append(current, copied, match - copied);
                out += Im::kWordReplacement;
                copied = match + needle.size();
                match = lower.find(needle, copied);
            }
            out.append(current, copied, std::string::npos);
            current = std::move(out);
            lower = fold(current);
        }
        benchmark::DoNotOptimize(current);
    }
}
BENCHMARK(BM_PlainFind);

// Unlike work: the unfiltered line is written out as it came; the pair against find per word holds the goal.
VK_BENCH_RATIO(filter, "640-character line, 5,000 words: filtered / unfiltered", "BM_FilterMode1", "BM_FilterMode0",
               vkbench::kInformation);
VK_BENCH_RATIO(find, "640-character line, 5,000 words: filter / std::string::find per word", "BM_FilterMode1",
               "BM_PlainFind");

}  // namespace
