// The exam page address.
#include "UI/ExamPageUrl.h"

#include "Module/ModuleManager.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/UserSession/IUserSession.h"
#include "UI/cef/H5PageHosts.h"
#include "base/Url.h"

namespace exampage {

namespace {
// Builds the exam page address in two layers. CurrentUrl gathers the environment name and the
// session id from the services, and Url turns these plain values into the address without touching
// any service. A missing service is no error: the address is then built with the default host or
// an empty sid.
constexpr char kKeyEnv[] = "server.quibra.env";
constexpr char kPath[] = "/h5plugin/v2/exam/index.html";
}  // namespace

std::string Url(ConfigStore* global, const std::string& env, const std::string& sid, const std::string& roomId,
                const std::string& id, Role role) {
    const std::vector<H5PageHost>& hosts = H5PageHosts();
    // The last table entry is the fallback, so the table's order matters.
    const H5PageHost* host = &hosts.back();  // production
    for (const H5PageHost& h : hosts) {
        // Entries with an empty environment name are skipped, so an empty env cannot select one
        // and stays on the fallback.
        if (*h.env && env == h.env) host = &h;
    }
    const std::string name = global ? global->Find(host->key, host->defaultHost) : host->defaultHost;
    const bool viewer = role == Role::kViewer;
    // The query must stand before the "#": what follows is the fragment, which the page's script
    // reads and a browser does not send to the server.
    return "https://" + name + kPath + "?sid=" + base::Url::Escape(sid) +
           "&fromPage=live&roomId=" + base::Url::Escape(roomId) +
           (viewer ? "&role=viewer#/examDetail/" : "&role=anchor#/examLive/") + base::Url::Escape(id);
}

std::string CurrentUrl(const std::string& roomId, const std::string& id, Role role) {
    ConfigStore* global = nullptr;
    if (IConfig* config = Get<IConfig>()) global = config->GlobalStore();
    const std::string env = global ? global->Find(kKeyEnv, "") : std::string();
    std::string sid;
    if (IUserSession* session = Get<IUserSession>()) sid = session->GetUserInfo().sid;
    return Url(global, env, sid, roomId, id, role);
}

}  // namespace exampage
