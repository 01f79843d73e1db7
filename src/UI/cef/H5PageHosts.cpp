// The H5 page hosts and their defaults.
#include "UI/cef/H5PageHosts.h"

const std::vector<H5PageHost>& H5PageHosts() {
    static const std::vector<H5PageHost> hosts = {
        {"stg1", "server.quibra.h5Host.stg1", "h5-stg1.quibra.com"},
        {"stg5", "server.quibra.h5Host.stg5", "h5-stg5.quibra.com"},
        {"", "server.quibra.h5Host.prod", "h5.quibra.com"},
    };
    return hosts;
}
