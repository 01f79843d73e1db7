// The settings that name an extra CA file, one row per HTTP user. Each user reads its own setting from its own store
// and hands the path to TransferSetup, which adds the file's certificates to the system's trust.
//
// Threads: constants only; any thread.
#pragma once

namespace net {

// The client's global setting; the crash sender reads it from the client's "config/app.config" and the client hands
// it to the browser layer (browser::Settings::extra_ca_file).
inline constexpr char kClientCaFileKey[] = "http.caFile";
// The media library's setting in its key/value settings.
inline constexpr char kMediaCaFileKey[] = "vksdk.http.caFile";
// The courseware service's parameter type (DocNetwork::SetParam), set by the client.
inline constexpr int kCoursewareCaFileParam = 102;

struct CaFileSetting {
    const char* user;   // the HTTP user that reads it
    const char* name;   // the setting's key (the courseware service's: its parameter type)
    const char* store;  // where the user reads it from
};

inline constexpr CaFileSetting kCaFileSettings[] = {
    {"client HTTP service", kClientCaFileKey, "the client's global configuration store"},
    {"browser engine", kClientCaFileKey, "browser::Settings::extra_ca_file, filled by the client"},
    {"crash sender uploader", kClientCaFileKey, "the client's config/app.config"},
    {"media library HTTP client", kMediaCaFileKey, "the media library's key/value settings"},
    {"courseware HTTP client", "102", "DocNetwork::SetParam(kParamCaFile, path), called by the client"},
};

}  // namespace net
