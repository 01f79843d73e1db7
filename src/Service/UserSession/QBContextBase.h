// What the two platform server contexts share: the server's scheme, host, port and proxy from the configuration,
// completing a request's address, and inflating gzip-compressed replies before they are parsed (logging the
// exchange when that fails).
//
// Threads: loaded and changed on the UI thread; AdjustReq runs on the thread that starts a request, AdjustResp on
// the UI thread. The session id is locked, the other fields are fixed after Load.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Service/Http/HttpContext.h"

class QBContextBase : public HttpContext {
public:
    // Reads one key of the global store as text ("" when absent).
    using ConfigReader = std::function<std::string(const std::string& key)>;

    bool AdjustResp(int code, HttpReq* req) override;
    bool AdjustResp(int code, const std::string& url, const std::string& body, std::string& reply) override;
    std::string GetProxy() override { return proxy_; }

    const std::string& GetEnv() const { return env_; }
    const std::string& GetScheme() const { return scheme_; }
    const std::string& GetHost() const { return host_; }
    uint16_t GetPort() const { return port_; }

    // Inflates `length` bytes at `data` into `out`: gzip data (bounded, see GzipInflate) is inflated; other data is
    // passed through up to its first zero byte. Fails on no data, a first byte of 0, or damaged gzip data.
    static bool unzip(const char* data, size_t length, std::string& out);

protected:
    // Reads "server.quibra.env" and then the four keys "<prefix>.host", ".port", ".scheme", ".proxy".
    void LoadServer(const ConfigReader& read, const std::string& prefix);
    // Fills scheme (configured, else "http" for env "stg5" and "https" otherwise), host and port where `url` has
    // none.
    void FillAddress(base::Url& url) const;
    // The body a failed record reply shows in the log.
    virtual const std::string& ShownBody(const HttpReq& req) const = 0;

private:
    bool Inflate(const std::string& url, const std::string& body, std::string& reply) const;

    std::string env_;
    std::string scheme_;
    std::string host_;
    std::string proxy_;
    uint16_t port_ = 0;
};
