// The run's test CA and the loopback server certificate, generated once per process.
#include "support/TestCa.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "support/CertTools.h"
#include "support/TempDir.h"

namespace vktest {

namespace {

// Generates a CA and a server certificate signed by it, and writes both with the server's key as
// PEM files into a fresh folder. Get and Other run the same constructor under different names, so
// each has its own keys and folder. The CA's private key stays in memory.
constexpr char kRunCaName[] = "vklive test CA";
constexpr char kOtherCaName[] = "vklive other test CA";

}  // namespace

TestCa& TestCa::Get() {
    // Concurrent first calls construct one instance; if the constructor throws, the next call
    // tries again.
    static TestCa instance(kRunCaName);
    return instance;
}

TestCa& TestCa::Other() {
    static TestCa instance(kOtherCaName);
    return instance;
}

TestCa::TestCa(const std::string& name) {
    std::string tmpl = TempDir::Base() + "/vktest-ca-XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("test CA: cannot create its folder");
    folder_ = tmpl;

    caKey_ = certs::NewEcKey();
    serverKey_ = certs::NewEcKey();
    if (!caKey_ || !serverKey_) throw std::runtime_error("test CA: key generation failed");
    // No issuer is passed here, while the server certificate below takes caCert_ and caKey_, so
    // the CA must be made first.
    caCert_ = certs::NewCert(caKey_, name, nullptr, nullptr, true, {}, {});
    if (!caCert_) throw std::runtime_error("test CA: CA certificate failed");
    serverCert_ = certs::NewCert(serverKey_, "127.0.0.1", caCert_, caKey_, false, {"localhost"}, {"127.0.0.1"});
    if (!serverCert_) throw std::runtime_error("test CA: server certificate failed");

    caPem_ = certs::CertPem(caCert_);
    caFile_ = folder_ + "/ca.pem";
    serverCertFile_ = folder_ + "/server.pem";
    serverKeyFile_ = folder_ + "/server.key";
    if (!certs::WriteFile(caFile_, caPem_) || !certs::WriteFile(serverCertFile_, certs::CertPem(serverCert_)) ||
        !certs::WriteFile(serverKeyFile_, certs::KeyPem(serverKey_))) {
        throw std::runtime_error("test CA: cannot write its files");
    }
}

// Pointers from ServerCert() and ServerKey() end here, at the static object's destruction.
TestCa::~TestCa() {
    X509_free(serverCert_);
    X509_free(caCert_);
    EVP_PKEY_free(serverKey_);
    EVP_PKEY_free(caKey_);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

}  // namespace vktest
