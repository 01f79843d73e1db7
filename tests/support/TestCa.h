// The certificate authority of one test run and the loopback server's certificate it signs (names 127.0.0.1 and
// localhost), and a second, unrelated CA with its own server certificate for the same names (a server the run's CA
// does not vouch for). Each is generated with OpenSSL on first use in each process; nothing is stored beyond its
// temporary folder, which is removed at exit. Any thread.
#pragma once

#include <openssl/types.h>

#include <string>

namespace vktest {

class TestCa {
public:
    // The process-wide instance, created on first call.
    static TestCa& Get();
    // Another CA, unrelated to Get()'s, with its own server certificate; created on first call.
    static TestCa& Other();

    // PEM file of the CA certificate: point "http.caFile" (or CURLOPT_CAINFO) at it.
    const std::string& CaFile() const { return caFile_; }
    const std::string& CaPem() const { return caPem_; }
    // PEM files of the server certificate (127.0.0.1, localhost) and its private key.
    const std::string& ServerCertFile() const { return serverCertFile_; }
    const std::string& ServerKeyFile() const { return serverKeyFile_; }
    // The server certificate and key, owned by this object.
    X509* ServerCert() const { return serverCert_; }
    EVP_PKEY* ServerKey() const { return serverKey_; }
    // The run's temporary folder holding the files above.
    const std::string& Folder() const { return folder_; }

    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;
    ~TestCa();

private:
    explicit TestCa(const std::string& name);

    std::string folder_;
    std::string caFile_;
    std::string caPem_;
    std::string serverCertFile_;
    std::string serverKeyFile_;
    X509* serverCert_ = nullptr;
    EVP_PKEY* serverKey_ = nullptr;
    X509* caCert_ = nullptr;
    EVP_PKEY* caKey_ = nullptr;
};

}  // namespace vktest
