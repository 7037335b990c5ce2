/*
 * Trims, measures, cuts and formats text, returning new strings and leaving the arguments alone.
 * Trimming looks at single UTF-16 units, while counting and cutting move between grapheme
 * boundaries so that a combined character is not split.
 */
#include "base/text.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <charconv>

namespace quillmer::text {

QString trimmed(const QString& s)
{
    // QChar::isSpace covers the Unicode separators plus the ASCII and NEL line ends.
    return s.trimmed();
}

QString trimmedSpacesAndTabs(const QString& s)
{
    auto isSpaceOrTab = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isSpaceOrTab(s.at(begin)))
        ++begin;
    // An all-blank string has begin at its end already, so this loop does not run and the result
    // is empty.
    while (end > begin && isSpaceOrTab(s.at(end - 1)))
        --end;
    return s.mid(begin, end - begin);
}

bool isBlank(const QString& s)
{
    return trimmed(s).isEmpty();
}

qsizetype graphemeCount(const QString& s)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString graphemePrefix(const QString& s, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // The string has fewer clusters than asked for, so all of it is the prefix. A count of
        // zero or less skips the loop and gives an empty string.
        if (next == -1)
            return s;
        end = next;
    }
    return s.left(end);
}

QString trimmedSlashes(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin) == u'/')
        ++begin;
    while (end > begin && s.at(end - 1) == u'/')
        --end;
    return s.mid(begin, end - begin);
}

QString fixed(double value, int decimals)
{
    // std::to_chars ignores the locale and rounds the exact binary value as printf("%.*f") does
    // (1.25 gives "1.2"); QString::number would round that tie away from zero.
    std::array<char, 512> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                      decimals);
    // A result too long for the buffer, as with 600 decimals, is reported as an error and
    // formatted by Qt instead.
    if (result.ec != std::errc())
        return QString::number(value, 'f', decimals);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

QString fileSize(qint64 bytes)
{
    if (bytes < 1000)
        return QString::number(std::max<qint64>(bytes, 0)) + QStringLiteral(" 字节");
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes);
    int unit = -1;
    // The limit is 999.5, not 1000, so that rounding cannot print "1000 KB": 999500 bytes become
    // 999.5, then 0.9995 in MB, shown as "1 MB". Sizes below 1000 have returned already, so the
    // loop runs at least once and unit is a valid index.
    while (value >= 999.5 && unit < 5) {
        value /= 1000;
        ++unit;
    }
    // Kilobytes whole, megabytes with one decimal, larger units with two, as file sizes read.
    const int decimals = unit == 0 ? 0 : unit == 1 ? 1 : 2;
    QString number = QString::number(value, 'f', decimals);
    // 1500000000 bytes give "1.50", then "1.5"; 2000000 give "2.0", then "2". Whole kilobytes are
    // left out, as stripping zeros would turn "20" into "2".
    if (decimals > 0) {
        while (number.endsWith(u'0'))
            number.chop(1);
        if (number.endsWith(u'.'))
            number.chop(1);
    }
    return number + u' ' + QString::fromLatin1(units[unit]);
}

} // namespace quillmer::text
