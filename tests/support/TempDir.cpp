// Per-test temporary folders.
#include "support/TempDir.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/TempFolder.h"

namespace vktest {

namespace {

// Makes a uniquely named folder per object, resolves file names inside it and deletes the tree on
// destruction. The objects share this one function pointer: KeepWhen stores it and each destructor
// loads it once, null meaning that the folder goes.
std::atomic<bool (*)()> g_keepWhen{nullptr};

}  // namespace

void TempDir::KeepWhen(bool (*failed)()) { g_keepWhen.store(failed); }

std::string TempDir::Base() {
    const char* env = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset.
    if (env && *env) return env;
    const std::string folder = "/tmp/vktest-" + std::to_string(getuid());
    return base::MakePrivateFolder(folder) ? folder : "/tmp";
}

TempDir::TempDir(const std::string& prefix) {
    // mkdtemp replaces the six X in place, so the template must be a writable string and end with
    // them.
    std::string tmpl = Base() + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("TempDir: mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    if (bool (*failed)() = g_keepWhen.load(); failed != nullptr && failed()) {
        std::fprintf(stderr, "kept the failed test's folder %s\n", path_.c_str());
        return;
    }
    // With an error code, a failed removal doesn't throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
    std::string path = File(name);
    std::error_code ec;
    // `name` may hold subfolders: "a/b.txt" creates path_/a first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string TempDir::Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    if (!in) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace vktest
