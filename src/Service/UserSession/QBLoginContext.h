// The login server's context: completes every login-server request with the configured address and the client's
// platform code ("os"), never with a session id, and inflates the replies.
//
// Threads: see QBContextBase.
#pragma once

#include <string>

#include "Service/UserSession/QBContextBase.h"

class QBLoginContext : public QBContextBase {
public:
    // Reads the keys in order: "server.quibra.env", "server.quibra.login.host", ".port", ".scheme", ".proxy".
    void Load(const ConfigReader& read);

    void AdjustReq(CURL* curl, base::Url* url, std::string* body) override;
    void AdjustReq(HttpReq* req) override;

protected:
    const std::string& ShownBody(const HttpReq& req) const override;
};
