// The application server's context: completes every application-server request with the configured address, the
// platform session id ("sid") and the client's platform code ("os"), and inflates the replies.
//
// Threads: see QBContextBase; SetSid is called on the UI thread, GetSid from any thread.
#pragma once

#include <mutex>
#include <string>

#include "Service/UserSession/QBContextBase.h"

class QBAppContext : public QBContextBase {
public:
    // Reads the keys in order: "server.quibra.env", "server.quibra.app.host", ".port", ".scheme", ".proxy".
    void Load(const ConfigReader& read);

    void AdjustReq(CURL* curl, base::Url* url, std::string* body) override;
    void AdjustReq(HttpReq* req) override;

    // The platform session id, written when a platform login reply arrives; never cleared.
    void SetSid(const std::string& sid);
    std::string GetSid() const;

protected:
    const std::string& ShownBody(const HttpReq& req) const override;

private:
    mutable std::mutex sidMutex_;
    std::string sid_;
};
