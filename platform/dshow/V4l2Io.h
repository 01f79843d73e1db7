// The calls the camera layer makes on the machine's Video4Linux2 devices, behind one seam so that tests can stand a
// scripted driver in for the kernel: the device nodes and their names, open, ioctl, mmap and poll. Machine() forwards
// to the kernel; SetV4l2Io (dshow/V4l2Cameras.h) installs another.
//
// Results follow the kernel's: a descriptor or 0 on success, -errno on failure (EINTR is retried, never answered).
//
// Threads: every method is safe from any thread; one descriptor is used by one thread at a time.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace dshow {

class V4l2Io {
public:
    virtual ~V4l2Io() = default;

    // The video device nodes the machine has now (/dev/videoN), in number order.
    virtual std::vector<std::string> Nodes() = 0;
    // What tells one device on a node from the next one the node is made for (a replug): changes when the node is
    // made anew or its access rights change. Empty when the node is gone.
    virtual std::string Identity(const std::string& node) = 0;
    // The name that stays with the device across runs (its /dev/v4l/by-id link), or empty.
    virtual std::string StableName(const std::string& node) = 0;
    // What the driver tells of the node without opening it (sysfs): its name and its index among its device's nodes
    // (-1 when unknown).
    virtual std::string DriverName(const std::string& node) = 0;
    virtual int NodeIndex(const std::string& node) = 0;

    // Opens the node for reading and writing, non-blocking.
    virtual int Open(const std::string& node) = 0;
    virtual void Close(int fd) = 0;
    virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;
    // Maps a driver buffer; null on failure.
    virtual void* Map(int fd, size_t length, off_t offset) = 0;
    virtual void Unmap(void* address, size_t length) = 0;
    // Waits until the device has a filled buffer or an error, or `wakeFd` becomes readable (no time limit: the
    // device sets the pace). Answers the device's poll events (POLLIN, POLLERR), 0 when only `wakeFd` woke it, or
    // -errno.
    virtual int Poll(int fd, int wakeFd) = 0;

    // The kernel's.
    static std::shared_ptr<V4l2Io> Machine();
};

}  // namespace dshow
