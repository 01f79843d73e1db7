// The address of the platform's exam page: the viewer's exam ("examDetail") and the anchor's results ("examLive").
// The page carries the user's session id, so it is built only on the environment's H5 page host over HTTPS, with
// every value percent-encoded (plain ids stay as they are); log it only through base::MaskSecrets.
//
// Threads: UI thread (reads the configuration and the session).
#pragma once

#include <string>

class ConfigStore;

namespace exampage {

enum class Role { kViewer, kAnchor };

// "https://<H5 host of env>/h5plugin/v2/exam/index.html?sid=..&fromPage=live&roomId=..&role=viewer#/examDetail/<id>"
// for the viewer, "role=anchor#/examLive/<id>" for the anchor. `env` is "stg1", "stg5" or anything else for
// production; the hosts are read from `global` (their defaults without it).
std::string Url(ConfigStore* global, const std::string& env, const std::string& sid, const std::string& roomId,
                const std::string& id, Role role);

// The same for the configured environment and the logged-in user's session.
std::string CurrentUrl(const std::string& roomId, const std::string& id, Role role);

}  // namespace exampage
