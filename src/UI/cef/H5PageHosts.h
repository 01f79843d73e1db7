// The hosts of the platform's H5 page servers (first and fifth test environment, production): the global keys
// that name them and their defaults. The real-name window builds its addresses from them and the browser client
// lets pages on them (and on the application server) receive the user's init info.
//
// Threads: any thread (constant data).
#pragma once

#include <vector>

struct H5PageHost {
    const char* env;  // "stg1", "stg5", or "" for production
    const char* key;
    const char* defaultHost;
};

// The three hosts: "stg1", "stg5", production.
const std::vector<H5PageHost>& H5PageHosts();
