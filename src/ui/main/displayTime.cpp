/*
 * Formats moments for display, either as a distance from a given "now" or as a local time of day.
 */
#include "ui/main/displayTime.h"

#include <QLocale>

#include <array>
#include <cstdlib>

namespace quillmer::DisplayTime {

QString relative(const QDateTime& date, const QDateTime& now)
{
    struct Unit {
        qint64 seconds;
        const char16_t* name;
    };
    static const std::array<Unit, 7> units{{
        {365LL * 86400, u"年"},
        {30LL * 86400, u"个月"},
        {7LL * 86400, u"周"},
        {86400, u"天"},
        {3600, u"小时"},
        {60, u"分钟"},
        {1, u"秒"},
    }};
    const qint64 ago = date.secsTo(now);
    const qint64 distance = std::llabs(ago);
    if (distance < 1)
        return QStringLiteral("现在");
    // Units run from largest to smallest, so the first that fits wins, and the division drops the
    // remainder: 5400 seconds skips the day and gives "1 小时前", and 364 days gives "12 个月前".
    for (const Unit& unit : units) {
        if (distance < unit.seconds)
            continue;
        const QString count = QString::number(distance / unit.seconds);
        const QString suffix = ago > 0 ? QStringLiteral("前") : QStringLiteral("后");
        return count + u' ' + QString::fromUtf16(unit.name) + suffix;
    }
    return QStringLiteral("现在");
}

QString shortTime(const QDateTime& date)
{
    return QLocale().toString(date.toLocalTime().time(), QLocale::ShortFormat);
}

} // namespace quillmer::DisplayTime
