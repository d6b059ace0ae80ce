/*
 * Writes a moment as local time by taking the locale's own time format, cutting out unwanted
 * fields and letting the locale fill in the rest.
 */
#include "platform/local_time.h"

#include <QDateTime>
#include <QRegularExpression>

namespace morrowlamp {

namespace {

QDateTime local(Clock::TimePoint when) {
    return QDateTime::fromSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count());
}

} // namespace

std::string LocalTime::timeOfDay(Clock::TimePoint when, const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::LongFormat);
    // The zone may come first in the format, so the space left behind is trimmed below.
    static const QRegularExpression zone(QStringLiteral("\\s*t+"));
    format.remove(zone);
    return locale.toString(local(when).time(), format.trimmed()).toStdString();
}

std::string LocalTime::minute(Clock::TimePoint when, Clock::TimePoint today,
                              const QLocale& locale) {
    const QDateTime at = local(when);
    // To the minute, whatever the locale's short form holds (the C locale's has seconds).
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Takes the separator along, so "h:mm:ss AP" becomes "h:mm AP", but never a neighbouring field
    // letter.
    static const QRegularExpression seconds(QStringLiteral("[^hHmAapPt ]?s+"));
    format.remove(seconds);
    QString out = locale.toString(at.time(), format);
    // Both days are local ones; any other day, earlier or later, puts its date in front.
    if (at.date() != local(today).date()) {
        out = locale.toString(at.date(), QLocale::ShortFormat) + QLatin1Char(' ') + out;
    }
    return out.toStdString();
}

} // namespace morrowlamp
