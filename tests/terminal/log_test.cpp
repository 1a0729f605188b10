// The stamp that starts each of the reader's lines in the log.
#include "host/terminal/log.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

TEST(Log, StampIsLocalTimeWithOffsetAndProcess) {
    struct Case {
        const char* tz;
        std::string stamp;
    };
    // 2027-01-02 06:05:41 UTC.
    constexpr long long kAt = 1798869941;
    // POSIX TZ strings count hours west of UTC, so the sign flips in the stamp: XST-05:45 gives
    // +05:45, and 06:05:41 UTC reads 11:50:41.
    const Case cases[] = {
        {"UTC0", "2027-01-02T06:05:41+00:00 4711"},
        {"EST5", "2027-01-02T01:05:41-05:00 4711"},
        {"XST-05:45", "2027-01-02T11:50:41+05:45 4711"},
        {"XST+03:30", "2027-01-02T02:35:41-03:30 4711"},
    };
    const char* saved = std::getenv("TZ");
    // Copied because the setenv calls below may invalidate what getenv returned; after that, saved
    // is only compared with null, which tells an unset TZ from an empty one.
    const std::string before = saved != nullptr ? saved : "";
    for (const Case& c : cases) {
        ::setenv("TZ", c.tz, 1);
        ::tzset();
        EXPECT_EQ(terminal::log::stamp(kAt, 4711), c.stamp) << c.tz;
    }
    if (saved != nullptr)
        ::setenv("TZ", before.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
