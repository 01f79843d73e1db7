// A temporary folder for one test, removed with everything in it when the object dies, unless its test has failed
// (see KeepWhen). Created under $TMPDIR, else under a private per-user folder in /tmp (mode 0700). Owned by one test.
#pragma once

#include <string>

namespace vktest {

class TempDir {
public:
    // `prefix` starts the folder's name.
    explicit TempDir(const std::string& prefix = "vktest");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Path() + "/" + name
    std::string File(const std::string& name) const;
    // Writes `bytes` to File(name) (creating parent folders) and answers its path.
    std::string Write(const std::string& name, const std::string& bytes) const;
    // The bytes of File(name), or empty when it cannot be read.
    std::string Read(const std::string& name) const;

    // The base folder temporary folders are made in ($TMPDIR or /tmp/vktest-<uid>).
    static std::string Base();
    // From now on a folder whose removal finds `failed` answering true stays where it is, with the logs and files that
    // tell why its test failed, and its path goes to standard error. The test programs' main passes GoogleTest's
    // verdict on the running test; without it every folder is removed. Call before any test runs.
    static void KeepWhen(bool (*failed)());

private:
    std::string path_;
};

}  // namespace vktest
