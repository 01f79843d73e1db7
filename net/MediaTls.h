// The trust of media that FFmpeg opens over TLS (the player's https and rtmps locations, the engine's network
// outputs): the peer's certificate is always verified, against the system's certificates plus the process's extra CA
// file. FFmpeg takes one CA file, which replaces the system's trust: with an extra file, the two are joined into one
// bundle in the private temporary folder (written once per text of the extra file, mode 0600).
//
// The extra file's path comes from a source the process installs (the media library reads its setting
// "vksdk.http.caFile" anew at every open); without one, or with an empty path, the system's trust alone.
//
// Not provided: a CA folder (FFmpeg takes files only), certificate revocation lists.
//
// Threads: any thread.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace net {

class MediaTls {
public:
    using Options = std::vector<std::pair<std::string, std::string>>;

    // Where the extra CA file's path comes from (null: none).
    static void SetCaFileSource(std::function<std::string()> source);
    // The (option, value) pairs an FFmpeg open of a network location carries: "tls_verify" 1 and the CA file.
    // False, with `errorLine` set to CaBundle's refusal line, when the extra file is refused: nothing is opened then.
    static bool OptionsFor(Options* options, std::string* errorLine);
};

}  // namespace net
