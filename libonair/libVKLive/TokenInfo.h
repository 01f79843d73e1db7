// The room engine's credentials: the fields packed into the init token (SDK token, IM app id and token, bizNo) and the
// media vendors' credentials of the signalling JSON inside the SDK token or of the back end's RTC token string.
//
// Threads: plain record; the engine's back-end client owns it and guards it with its own lock.
#pragma once

#include <jansson.h>

#include <string>

namespace VKLIVE_INTER {

struct TokenInfo {
    std::string sdkToken;  // first token field, still Base64; the "token: " header value
    std::string bizNo;     // fourth field: prefix of business user ids
    std::string imAppId;   // second field
    std::string imToken;   // third field: the IM user signature
    std::string at;        // IM account type ("at" of the signalling JSON)
    std::string trtcAppId;
    std::string trtcToken;
    std::string tlvbAppId;
    std::string tlvbBizId;
    std::string zegoAppId;
    std::string zegoKey;

    // Fills the record from the init token; false (record unchanged) when the token is empty, has fewer than four
    // ";"-separated fields once decoded and unscrambled, or an empty fourth field (no business number).
    bool parse(const std::string& token);
    // Reads the vendor credentials of an RTC token string (Base64 of the signalling JSON).
    void parseTokenStr(const std::string& text);

    // Base64-decodes `text`; with `unscramble` every byte is then XORed with the token scrambling byte (the
    // init-token key setting shared with the facade's client).
    static std::string decodeToken(const std::string& text, bool unscramble);

private:
    void readSignal(const std::string& jsonText);
};

}  // namespace VKLIVE_INTER
