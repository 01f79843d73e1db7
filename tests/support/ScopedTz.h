// Pins the process's local time zone (TZ) for a test's scope: the zone in force before, or none, comes back when the
// guard goes, however the test ends (a failed ASSERT returns early).
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vktest {

class ScopedTz {
public:
    explicit ScopedTz(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTz() {
        if (old_) {
            setenv("TZ", old_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTz(const ScopedTz&) = delete;
    ScopedTz& operator=(const ScopedTz&) = delete;

private:
    std::optional<std::string> old_;
};

}  // namespace vktest
