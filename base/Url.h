// An address of a platform request: scheme, host (optionally with a base path), port, endpoint path and an ordered
// list of query parameters. Builds URL texts, form bodies and the signing concatenation of the request signature.
// Plain copyable value; copies are independent. One thread at a time per object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/UrlParam.h"

namespace base {

class Url {
public:
    Url() = default;
    // The empty state, then Parse(text).
    explicit Url(const std::string& text);

    // Fills scheme, host, port and path and appends the query's parameters (values stored as written; a piece
    // without "=" is a parameter with an empty value). A text without "://" changes nothing. A port text that is
    // not a decimal number from 1 to 65535 (an empty one means no port) leaves port 0 and makes the Url invalid.
    void Parse(const std::string& text);
    // False once Parse has read a port outside 1-65535 (or no number at all); such a Url must not be requested.
    bool IsValid() const { return valid_; }
    // A Url of an endpoint path alone, for a request whose scheme, host and port come from its context: the text up
    // to "?" is the path, the query after it gives the parameters as Parse reads them.
    static Url FromPath(const std::string& pathAndQuery);

    const std::string& GetScheme() const { return scheme_; }
    void SetScheme(const std::string& scheme) { scheme_ = scheme; }
    const std::string& GetHost() const { return host_; }
    void SetHost(const std::string& host) { host_ = host; }
    uint16_t GetPort() const { return port_; }
    void SetPort(uint16_t port) { port_ = port; }
    const std::string& GetPath() const { return path_; }
    void SetPath(const std::string& path) { path_ = path; }
    // When set, every value is percent-encoded in ToString and GetQuery.
    void SetEscapeParams(bool escape) { escapeAll_ = escape; }
    bool GetEscapeParams() const { return escapeAll_; }

    const std::vector<UrlParam>& GetParams() const { return params_; }
    // Appends; a parameter with the same key stays.
    void AddParam(const UrlParam& param) { params_.push_back(param); }
    // Replaces the value of the first parameter named `key`, else appends {key, value, escape off}.
    void SetParam(const std::string& key, const std::string& value);

    // scheme://host[:port][base path]path?k=v&... ; parameters with an empty value are left out; a value is
    // percent-encoded when the escape-all flag or its own flag is set.
    std::string ToString() const;
    // The query text without "?" (a form body): the same walk and encoding rule as ToString.
    std::string GetQuery() const;
    // Sorts the parameters by key, byte-wise; equal keys keep their order.
    void SortParams();
    // key + value of every parameter with a non-empty value, in list order, values as stored.
    std::string ConcatParams() const;

    // Percent-encodes every byte but ASCII letters, digits, "-", ".", "_" and "~" (upper-case hex digits).
    static std::string Escape(const std::string& value);
    // Decodes %XX sequences; everything else ("+" too) is kept.
    static std::string Unescape(const std::string& value);

private:
    // Appends the parameters of a query text (without "?").
    void AddQueryParams(const std::string& query);
    std::string ParamText(bool leadingMark) const;

    // Reads a port text into port_; false (port 0) when it is no port from 1 to 65535.
    bool ReadPort(const std::string& text);

    bool escapeAll_ = false;
    bool valid_ = true;
    std::string scheme_;
    std::string host_;
    uint16_t port_ = 0;
    std::string path_;
    std::vector<UrlParam> params_;
};

}  // namespace base
