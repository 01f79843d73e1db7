// Standard error redirected into an unlinked temporary file for the capture's life.
#include "support/StderrCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vktest {

// Sends standard error into a temporary file through descriptor 2 and keeps the old target in
// saved_ for the destructor to put back. Take reads the file from read_ onwards, so each call
// returns only new text. If the file can't be created, nothing is redirected and Take answers
// empty.
StderrCapture::StderrCapture() {
    std::fflush(stderr);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/stderr-XXXXXX";
    file_ = ::mkstemp(pattern.data());
    if (file_ < 0) return;
    ::unlink(pattern.c_str());
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(file_, STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
    std::fflush(stderr);
    if (saved_ >= 0) {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    if (file_ >= 0) ::close(file_);
}

std::string StderrCapture::Take() {
    std::fflush(stderr);
    std::string text;
    if (file_ < 0) return text;
    char buffer[4096];
    for (;;) {
        // pread leaves alone the file offset that descriptor 2 shares through dup2, so reading
        // doesn't move where the next write lands.
        const ssize_t n = ::pread(file_, buffer, sizeof(buffer), static_cast<off_t>(read_));
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        read_ += n;
    }
    return text;
}

}  // namespace vktest
