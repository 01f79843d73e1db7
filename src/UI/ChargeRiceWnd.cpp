/*
 * Turns the recharge address the platform returned into the address of the coin pay page and shows
 * it in an owned window. LoadPayPage keeps the raw address, reads the environment from the global
 * config store and passes both to PayPageUrl, which picks the host and keeps only the query. The
 * store is optional: without it the environment is empty and the default hosts apply.
 */
#include "UI/ChargeRiceWnd.h"

#include "Module/ModuleManager.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "UI/cef/H5PageHosts.h"

namespace {
constexpr char kKeyEnv[] = "server.quibra.env";
constexpr char kPayPath[] = "/qbPay/index.html?";
constexpr int kStg1Port = 10517;
constexpr int kStg5Port = 10519;
}  // namespace

ChargeRiceWnd* ChargeRiceWnd::CreateWnd(win::HWND owner, const std::string& name) {
    ChargeRiceWnd* wnd = MakeOwnedRoomWnd<ChargeRiceWnd>(owner, name);
    if (wnd) wnd->ShowWindow(win::SW_SHOW);
    return wnd;
}

// Relies on the order of H5PageHosts: at least three entries, production third. With the first
// entry's environment, an address ending in "?order=7" becomes that host followed by
// ":10517/qbPay/index.html?order=7".
std::string ChargeRiceWnd::PayPageUrl(ConfigStore* global, const std::string& env, const std::string& url) {
    const size_t mark = url.find('?');
    if (mark == std::string::npos) return url;
    const std::vector<H5PageHost>& hosts = H5PageHosts();
    auto hostOf = [global](const H5PageHost& h) { return global ? global->Find(h.key, h.defaultHost) : h.defaultHost; };
    std::string base;
    if (env == hosts[0].env) {
        base = "http://" + hostOf(hosts[0]) + ":" + std::to_string(kStg1Port);
    } else if (env == hosts[1].env) {
        base = "http://" + hostOf(hosts[1]) + ":" + std::to_string(kStg5Port);
    } else {
        base = "https://" + hostOf(hosts[2]);
    }
    return base + kPayPath + url.substr(mark + 1);
}

void ChargeRiceWnd::LoadPayPage(const std::string& url) {
    payUrl_ = url;
    ConfigStore* global = nullptr;
    if (IConfig* config = Get<IConfig>()) global = config->GlobalStore();
    const std::string env = global ? global->Find(kKeyEnv, "") : std::string();
    ShowPage(PayPageUrl(global, env, url));
}
