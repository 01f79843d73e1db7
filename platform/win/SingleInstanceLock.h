// The named single-instance lock: stands in for CreateMutexW with a name and the "already exists" answer. A lock
// file named after the lock is taken with flock in the user's runtime folder ($XDG_RUNTIME_DIR, else a private
// per-user folder under /tmp); the system releases it when the holder ends, as it closes a mutex handle.
//
// Not provided: owning or waiting on the mutex, names shared between users.
//
// Threads: any thread. Two locks of one name conflict also inside one process.
#pragma once

#include <memory>
#include <string>

namespace win {

class SingleInstanceLock {
public:
    enum class Result { Created, AlreadyExists, Failed };

    // Takes the lock named `name` (letters, digits, '.', '_' and '-' only). `result` tells whether it was created,
    // already held by another holder, or could not be had at all; the answer is null unless Created.
    static std::unique_ptr<SingleInstanceLock> Create(const std::string& name, Result* result);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // The folder that holds the lock files, ending with "/" (empty when none can be had).
    static std::string LockFolder();

private:
    explicit SingleInstanceLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace win
