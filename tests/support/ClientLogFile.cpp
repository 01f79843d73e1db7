// Parsing of glog's record lines and the client log's scramble.
#include "support/ClientLogFile.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "base/Base64.h"

namespace vktest {

namespace {

// Every plain line of the client log begins with its thread tag.
constexpr char kLineStart[] = "[T_";
constexpr int kRotations = 8;

}  // namespace

std::vector<ClientLogFile::Record> ClientLogFile::Records(const std::string& dir) {
    std::vector<Record> records;
    static const std::regex head(R"(^I\d{8} \d\d:\d\d:\d\d\.\d{6} +\d+ ([^ :]+):(\d+)\] )");
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (!entry.is_regular_file() || entry.is_symlink()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        const std::string text = all.str();
        size_t pos = 0;
        Record* current = nullptr;
        while (pos < text.size()) {
            const size_t nl = text.find('\n', pos);
            const std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
            pos = nl == std::string::npos ? text.size() : nl + 1;
            std::smatch m;
            if (std::regex_search(line, m, head)) {
                records.push_back({m[1].str(), std::stoi(m[2].str()), line.substr(m[0].length())});
                current = &records.back();
            } else if (current) {
                current->body += "\n" + line;  // a line break inside the body
            }
        }
    }
    // glog adds no newline to a body that ends with one, so a body ending in CR lost its LF to the line split.
    for (Record& r : records) {
        if (!r.body.empty() && r.body.back() == '\r') r.body += '\n';
    }
    return records;
}

std::string ClientLogFile::Unscramble(const std::string& bytes, int rotation) {
    std::string out(bytes);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        c = static_cast<char>(static_cast<unsigned char>((b >> rotation) | (b << (8 - rotation))));
    }
    return out;
}

std::vector<std::string> ClientLogFile::Lines(const std::string& dir) {
    std::vector<std::string> lines;
    for (const Record& record : Records(dir)) {
        std::string bytes;
        if (!base::Base64Decode(record.body, &bytes)) continue;
        for (int r = 1; r < kRotations; ++r) {
            std::string line = Unscramble(bytes, r);
            if (line.rfind(kLineStart, 0) == 0) {
                lines.push_back(std::move(line));
                break;
            }
        }
    }
    return lines;
}

}  // namespace vktest
