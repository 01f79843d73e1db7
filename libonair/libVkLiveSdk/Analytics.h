// The core-library engine's statistics of played streams (the latest video figures per core-library stream id) and
// its monitor reports to the live back end, sent only while the back end has monitor reporting on (isUpload2 1).
//
// Threads: any thread. The stream table is guarded by its own lock; the reports run on the caller's thread and the
// back-end client sends them on its own request threads.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace NS_VelkanliveSdk {

class Analytics {
public:
    struct Stats {
        double fps = 0.0;
        double kbps = 0.0;
        int32_t width = 0;
        int32_t height = 0;
    };

    // The process-wide object, created on first use.
    static Analytics& instance();

    Analytics() = default;
    virtual ~Analytics() = default;
    Analytics(const Analytics&) = delete;
    Analytics& operator=(const Analytics&) = delete;

    // Creates the entry when missing, names it and zeroes its figures.
    void setStream(uint32_t streamId, const std::string& streamName);
    // Stores the figures of a named entry (the bit rate as bits per second / 1000.0); nothing for an unknown or
    // unnamed one.
    void updateVideo(uint32_t streamId, int32_t fps, int32_t bitsPerSecond, int32_t width, int32_t height);
    // False for id 0 or an unknown id; otherwise copies the entry's figures.
    bool getStats(uint32_t streamId, Stats* stats);

    // "publics": terminal type, system, system name, carrier, public IP, room id, user id.
    void reportPublics(const std::string& tt, const std::string& os, const std::string& ot, const std::string& lo,
                       const std::string& ip, const std::string& lid, const std::string& lun);
    // "networkEvent": the nine texts in key order "nt", "ss", "no", "nce", "ti", "sn", "rr", "cf", "bt".
    void reportNetworkEvent(const std::string& nt, const std::string& ss, const std::string& no, const std::string& nce,
                            const std::string& ti, const std::string& sn, const std::string& rr, const std::string& cf,
                            const std::string& bt);

private:
    struct Entry {
        std::string name;
        Stats stats;
    };

    std::mutex lock_;
    std::map<uint32_t, Entry> streams_;
};

}  // namespace NS_VelkanliveSdk
