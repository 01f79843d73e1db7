// The platform's application web pages (the school and agreement pages, the H5 pay page): the scheme and the host of
// each environment are global settings, the two test environments use fixed ports.
//
//   server.quibra.web.scheme    "https"
//   server.quibra.web.host      production host (default port)
//   server.quibra.web.stg1Host  first test host, port 34816
//   server.quibra.web.stg5Host  second test host, port 4819
//
// Threads: any thread (reads the global store).
#pragma once

#include <string>
#include <vector>

class ConfigStore;

// "scheme://host" or "scheme://host:port" for the environment named by "server.quibra.env" ("" production, "stg1",
// "stg5"); "" for any other environment, or when that environment's host is set empty. Without a store the defaults
// of production hold.
std::string WebPageBase(const ConfigStore* global);

// The three environments' web hosts as set (empty ones left out), for the hosts whose pages may use the page bridge.
std::vector<std::string> WebPageHostNames(const ConfigStore* global);
