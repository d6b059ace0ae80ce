// Times as each language's locale writes them.
#include "platform/local_time.h"

#include <cstdlib>
#include <ctime>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string_view>

namespace morrowlamp {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// 2026-12-18 15:07:12 UTC.
const Clock::TimePoint afternoon{seconds(1797606432)};

class LocalTimeTest : public ::testing::Test {
protected:
    // In UTC here, whatever the machine's zone.
    void SetUp() override {
        // The last argument replaces a TZ that is already set, and tzset() makes the C library
        // take up the new zone.
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_F(LocalTimeTest, PolishAndItalianCountTwentyFourHoursAndEnglishTwelve) {
    struct Case {
        const char* locale;
        std::string minute;
        std::string timeOfDay;
    };
    for (const auto& one :
         {Case{"pl_PL", "15:07", "15:07:12"}, Case{"it_IT", "15:07", "15:07:12"},
          Case{"en_US", "3:07 PM", "3:07:12 PM"}, Case{"en_GB", "15:07", "15:07:12"},
          // LANG=C: the C locale's short time carries seconds; a minute does not.
          Case{"C", "15:07", "15:07:12"}}) {
        const QLocale locale =
            std::string_view(one.locale) == "C" ? QLocale::c() : QLocale(one.locale);
        // Newer locale data (Qt 6.8) puts a narrow no-break space before AM and PM.
        const auto written = [](std::string text) {
            if (const auto space = text.find(' '); space != std::string::npos) {
                text.replace(space, 1, "\u202F");
            }
            return text;
        };
        EXPECT_THAT(LocalTime::minute(afternoon, afternoon, locale),
                    ::testing::AnyOf(one.minute, written(one.minute)))
            << one.locale;
        EXPECT_THAT(LocalTime::timeOfDay(afternoon, locale),
                    ::testing::AnyOf(one.timeOfDay, written(one.timeOfDay)))
            << one.locale;
    }
}

TEST_F(LocalTimeTest, AnotherDayComesWithItsDate) {
    const QLocale polish("pl_PL");
    // 15:07:12 plus 17 hours is 08:07:12 on the 19th; taking off 7 minutes and 12 seconds leaves
    // 08:00.
    const auto tomorrowMorning = afternoon + hours(17) - minutes(7) - seconds(12); // 08:00
    EXPECT_EQ(LocalTime::minute(tomorrowMorning, afternoon, polish), "19.12.2026 08:00");
    // Eight hours on is 23:07, still the 18th. The calendar day decides about the date.
    EXPECT_EQ(LocalTime::minute(afternoon + hours(8), afternoon, polish), "23:07"); // the same day
}

} // namespace
} // namespace morrowlamp
