#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace morrowlamp::testing {

// The process's time zone set to `rule` (a POSIX TZ rule, so that no time zone data need
// be installed) for as long as this lives, then as it was.
class TimeZone {
public:
    explicit TimeZone(const char* rule) {
        if (const char* before = std::getenv("TZ")) {
            before_ = before;
        }
        setenv("TZ", rule, 1);
        tzset();
    }
    ~TimeZone() {
        if (before_) {
            setenv("TZ", before_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::optional<std::string> before_;
};

} // namespace morrowlamp::testing
