#pragma once

#include "services/clock.h"

#include <QLocale>
#include <string>

namespace morrowlamp {

// Times as the user's locale writes them, in the local time zone: 24-hour in Polish and
// Italian, with AM and PM in American English.
class LocalTime {
public:
    // The time of day with seconds, and without the zone's name ("15:07:12").
    static std::string timeOfDay(Clock::TimePoint when, const QLocale& locale = QLocale::system());
    // To the minute, with the date before it when that is not `today`'s ("15:07",
    // "19.12.2026 08:00").
    static std::string minute(Clock::TimePoint when, Clock::TimePoint today,
                              const QLocale& locale = QLocale::system());
};

} // namespace morrowlamp
