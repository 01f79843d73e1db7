// A port on 127.0.0.1 on which nothing listens: the socket is bound (so no one else takes the port) but never
// listens, so a connection is refused at once. Owned by one test.
#pragma once

#include <string>

namespace vktest {

class UnusedPort {
public:
    UnusedPort();
    ~UnusedPort();
    UnusedPort(const UnusedPort&) = delete;
    UnusedPort& operator=(const UnusedPort&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string HttpUrl() const;

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace vktest
