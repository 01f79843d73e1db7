// Reads the URL-scheme launch line ("vklive://<arguments>/") the desktop hands the client: the switches and, inside
// the "-token" switch, the launch parameters of a token login.
//
// Threads: UI thread (the login manager's).
#pragma once

#include <map>
#include <string>

// The launch parameters carried inside "-token", UTF-8, empty when absent.
struct LaunchParams {
    std::string pluginId;
    std::string pluginType;
    std::string emplId;
    std::string phone;
    std::string time;
    std::string token;
    std::string resourceType;
    std::string resourceId;
    std::string extra;
};

class TokenLiveCommandParser {
public:
    // Parses the process's command line at once.
    TokenLiveCommandParser();
    // Parses the given command line (tests, and launches handed over by another instance).
    explicit TokenLiveCommandParser(const std::string& commandLine);

    // The "-loginType" switch as a decimal number; 0 when absent, empty or not a number.
    int GetLoginType() const;
    LaunchParams GetParams() const;
    // Every key read, switches with their dash, token pieces without.
    const std::map<std::string, std::string>& Values() const { return values_; }

private:
    void ParseCmdLine(const std::string& commandLine);
    void SplitToken();
    std::string Value(const std::string& key) const;

    std::map<std::string, std::string> values_;
};
