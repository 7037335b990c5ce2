#pragma once

#include <QDateTime>
#include <QString>

namespace quillmer {

// The two ways the main window shows a moment: relative to now in Chinese ("3 分钟前"), and the
// time of day in the client's locale.
namespace DisplayTime {

// The distance from `now` in the largest whole unit that fits (秒, 分钟, 小时, 天, 周, 个月, 年),
// followed by "前" for a past moment and "后" for a future one; "现在" within a second. A month
// counts as 30 days and a year as 365.
QString relative(const QDateTime& date, const QDateTime& now);
// Hours and minutes in the short time format of the client's locale (zh_CN from the start), in
// local time.
QString shortTime(const QDateTime& date);

} // namespace DisplayTime

} // namespace quillmer
