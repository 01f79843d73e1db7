// Small OpenSSL helpers shared by the test CA and the test key material: key generation, certificates and PEM/DER
// text. Every function answers null or empty on failure. Any thread.
#pragma once

#include <openssl/types.h>

#include <string>
#include <vector>

namespace vktest::certs {

EVP_PKEY* NewRsaKey(int bits);
EVP_PKEY* NewEcKey();
// A certificate for `key` named `commonName`, signed by `issuerKey` under `issuer` (self-signed when `issuer` is
// null). `isCa` makes a CA certificate; `dnsNames`/`ipAddresses` fill subjectAltName. Valid from a day ago for
// 30 days.
X509* NewCert(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey, bool isCa,
              const std::vector<std::string>& dnsNames, const std::vector<std::string>& ipAddresses);
std::string CertPem(X509* cert);
std::string CertDer(X509* cert);
std::string KeyPem(EVP_PKEY* key);
bool WriteFile(const std::string& path, const std::string& bytes);

}  // namespace vktest::certs
