// The speed test's upload token as the back end hands it out: three zero-terminated texts of 1024 bytes.
//
// Threads: plain value; LiveRequest keeps its copy under its text lock and hands out copies.
#pragma once

namespace NS_VelkanliveSdk {

struct UploadTokenInfo {
    char fileName[1024] = {};
    char uploadToken[1024] = {};
    char requestId[1024] = {};
};

}  // namespace NS_VelkanliveSdk
