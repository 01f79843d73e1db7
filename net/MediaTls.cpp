// The CA file and verification options of FFmpeg's TLS, and the joined bundle of the system's and the extra
// certificates.
#include "net/MediaTls.h"

#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>

#include "base/TempFolder.h"
#include "net/CaBundle.h"
#include "net/TrustStore.h"

namespace net {

namespace {

constexpr char kVerifyOption[] = "tls_verify";
constexpr char kCaFileOption[] = "ca_file";
constexpr char kOn[] = "1";
constexpr char kBundlePrefix[] = "media-ca-";
constexpr char kBundleSuffix[] = ".pem";
constexpr mode_t kBundleMode = 0600;
constexpr size_t kNameBytes = 8;

std::mutex g_mutex;
std::function<std::string()> g_source;          // guarded by g_mutex
std::map<std::string, std::string>* g_bundles;  // extra file's text -> joined bundle; guarded, never freed

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The first bytes of the SHA-256 of `bytes`, in hexadecimal: the bundle's name, the same for the same certificates.
std::string NameOf(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name;
    for (size_t i = 0; i < kNameBytes; ++i) {
        name += kHex[digest[i] >> 4];
        name += kHex[digest[i] & 0xF];
    }
    return name;
}

// Writes `bytes` to a private file in the temporary folder named after them (a new file renamed into place, so a
// reader never sees half of one) and answers its path; empty on failure.
std::string WriteBundle(const std::string& bytes) {
    const std::string folder = base::GetTempFolder();
    if (folder.empty()) return {};
    std::string writing = folder + kBundlePrefix + "XXXXXX";
    const int fd = ::mkstemp(writing.data());
    if (fd < 0) return {};
    const bool written = ::fchmod(fd, kBundleMode) == 0 && WriteAll(fd, bytes);
    ::close(fd);
    const std::string path = folder + kBundlePrefix + NameOf(bytes) + kBundleSuffix;
    if (!written || ::rename(writing.c_str(), path.c_str()) != 0) {
        ::unlink(writing.c_str());
        return {};
    }
    return path;
}

}  // namespace

void MediaTls::SetCaFileSource(std::function<std::string()> source) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_source = std::move(source);
}

bool MediaTls::OptionsFor(Options* options, std::string* errorLine) {
    options->clear();
    std::string extraPath;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_source) extraPath = g_source();
    }
    const std::string systemFile = TrustStore::SystemCaFile();
    std::string caFile = systemFile;
    if (!extraPath.empty()) {
        std::string extra;
        CaBundle::Status status = CaBundle::Status::kUnreadable;
        if (!CaBundle::ReadFile(extraPath, &extra) || !CaBundle::Parse(extra, &status)) {
            *errorLine = CaBundle::RefusalLine(extraPath, status);
            return false;
        }
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_bundles == nullptr) g_bundles = new std::map<std::string, std::string>;
        std::string& joined = (*g_bundles)[extra];
        if (joined.empty()) {
            std::string system;
            if (!systemFile.empty()) CaBundle::ReadFile(systemFile, &system);
            joined = WriteBundle(system + "\n" + extra);
        }
        if (joined.empty()) {
            *errorLine = CaBundle::RefusalLine(extraPath, CaBundle::Status::kUnreadable);
            g_bundles->erase(extra);
            return false;
        }
        caFile = joined;
    }
    options->emplace_back(kVerifyOption, kOn);
    if (!caFile.empty()) options->emplace_back(kCaFileOption, caFile);
    return true;
}

}  // namespace net
