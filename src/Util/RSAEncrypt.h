// Encrypts a short credential with the login server's RSA public key, so that passwords and verification codes
// travel encrypted. The key comes from the login server's X.509 certificate (Base64 of its DER bytes), which the
// program holds as the setting "server.quibra.loginCert" and hands over with SetRSAEncryptCert.
//
// Threads: every function is safe from any thread.
#pragma once

#include <string>

// Replaces the certificate RSAEncrypt uses (Base64 of DER; characters outside the Base64 alphabet are skipped).
void SetRSAEncryptCert(const std::string& certBase64);
std::string GetRSAEncryptCert();

// The text (up to its first zero byte), right-aligned in one key-sized block behind zero bytes and encrypted
// without padding, as Base64 without line breaks (172 characters for a 1024-bit key). Empty when no certificate
// is set, it does not parse or holds no RSA key, the text is longer than one block less one byte, or the block is
// not below the modulus.
std::string RSAEncrypt(std::string text);
// The same with the certificate given.
std::string RSAEncryptWithCert(const std::string& text, const std::string& certBase64);
