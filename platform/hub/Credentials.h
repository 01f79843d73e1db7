// The hub server's credentials, all derived from the platform's key (a secret the platform and the hub server are given
// at start): the signature with which a party of a checked layer signs in (the platform issues it to its users, as the
// real cloud's user signatures are issued), and the proof of the test-control connection.
//
// Not provided: expiry, key rotation, any credential that does not come from the one key.
//
// Threads: plain functions; any thread.
#pragma once

#include <string>

namespace hub {

// The environment variable that carries the platform's key to the hub server and the platform server (never their
// command line, which every local user may read).
inline constexpr char kPlatformKeyVariable[] = "VKLIVE_PLATFORM_KEY";

// The signature of `identifier` in `layer` under `key`: 64 lower-case hex digits (HMAC-SHA256). Empty for an empty key.
std::string SignInSignature(const std::string& key, const std::string& layer, const std::string& identifier);
// What the test-control connection shows in its hello; empty for an empty key.
std::string ControlProof(const std::string& key);
// Whether two secrets are equal, in a time that does not depend on where they differ. Empty texts are never equal.
bool SameSecret(const std::string& a, const std::string& b);
// A new random key (64 hex digits), for a run or a test that starts the servers.
std::string NewPlatformKey();

}  // namespace hub
