// A bound but never listening port on 127.0.0.1.
#include "support/UnusedPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vktest {

// Binding to port 0 lets the kernel pick a free port, getsockname reads the choice back, and the
// descriptor stays open until the destructor so the port stays taken.
UnusedPort::UnusedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("unused port: socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    // Until getsockname fills it in, sin_port is still 0. A throwing constructor gets no
    // destructor call, so a failure must close fd_ here.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd_);
        throw std::runtime_error("unused port: bind failed");
    }
    port_ = ntohs(addr.sin_port);
}

UnusedPort::~UnusedPort() {
    if (fd_ >= 0) ::close(fd_);
}

std::string UnusedPort::HttpUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace vktest
