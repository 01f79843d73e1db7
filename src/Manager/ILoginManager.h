// The login manager: account and token logins from the login window or the launch line, and the login window.
//
// Threads: UI thread only.
#pragma once

#include <string>

class ILoginManager {
public:
    virtual ~ILoginManager() = default;

    // Starts an account login unless one runs; `passwordLogin` false means `secret` is an SMS code.
    virtual void Login(const std::string& account, const std::string& secret, bool passwordLogin) = 0;
    // Cancels the login in progress; nothing when none runs.
    virtual void Logout() = 0;
    // Shows (creating when needed) the login window with the remembered account, password and flags.
    virtual void ShowLoginWnd() = 0;
    // The launch line's login type: 0 account login, 1 token login from a "vklive://" link.
    virtual int GetLoginType() = 0;
    // Starts a token login from the launch line unless a login runs.
    virtual void LoginByToken() = 0;
};
