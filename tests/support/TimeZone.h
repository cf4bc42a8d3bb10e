// TimeZone - the process's local time zone for one test.
//
//   kb::test::ScopedTimeZone tokyo("Asia/Tokyo");  // TZ until the end of the scope
//
// Sets TZ and re-reads it (tzset); the destructor puts back what TZ was, or unsets it.
#pragma once

#include <time.h>

#include <cstdlib>
#include <string>

namespace kb::test {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::string old_;
    bool had_ = false;
};

}  // namespace kb::test
