/*
 * Cuts rsync's output into records and extracts the byte count that leads each progress record.
 * Blocks are appended to the pending bytes, closed records are parsed and removed, and the
 * unfinished rest waits for the next block or for the end of the output. Text that is not a
 * progress record yields no value.
 */
#include "upload/rsyncProgressReader.h"

#include <QStringDecoder>

#include <limits>

namespace quillmer {

namespace {

// A progress record is under a hundred bytes; text that runs far longer without a record end is
// not progress output and is dropped rather than kept growing.
constexpr qsizetype maxPendingBytes = 4096;

bool isRecordEnd(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

QList<qint64> RsyncProgressReader::feed(const QByteArray& block)
{
    QList<qint64> values;
    if (block.isEmpty())
        return values;
    m_pending.append(block);

    qsizetype start = 0;
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        if (!isRecordEnd(m_pending.at(i)))
            continue;
        // A "\r\n" pair produces an empty record between its two characters, which parseRecord
        // skips.
        parseRecord(QByteArrayView(m_pending).sliced(start, i - start), values);
        start = i + 1;
    }
    m_pending.remove(0, start);
    // Checked after the closed records are cut off, so a large block full of complete records is
    // not dropped.
    if (m_pending.size() > maxPendingBytes)
        m_pending.clear();
    return values;
}

QList<qint64> RsyncProgressReader::finish()
{
    QList<qint64> values;
    parseRecord(m_pending, values);
    m_pending.clear();
    return values;
}

void RsyncProgressReader::parseRecord(QByteArrayView record, QList<qint64>& values)
{
    if (record.isEmpty())
        return;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(record);
    if (decoder.hasError())
        return;
    if (const auto bytes = parseProgress2Bytes(text))
        values.append(*bytes);
}

std::optional<qint64> RsyncProgressReader::parseProgress2Bytes(QStringView line)
{
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isBlank(line.at(begin)))
        ++begin;
    while (end > begin && isBlank(line.at(end - 1)))
        --end;
    const QStringView trimmed = line.sliced(begin, end - begin);
    // The percent sign separates progress records from other lines that begin with a number, such
    // as "12 files".
    if (!trimmed.contains(u'%'))
        return std::nullopt;

    const qsizetype space = trimmed.indexOf(u' ');
    const QStringView first = space < 0 ? trimmed : trimmed.first(space);

    // rsync groups the digits with "," or, in locales whose decimal mark is a comma, with ".".
    qint64 value = 0;
    bool anyDigit = false;
    for (const QChar c : first) {
        if (c == u',' || c == u'.')
            continue;
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tested before multiplying, so value * 10 + digit cannot overflow; a number too large for
        // qint64 is refused.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
        anyDigit = true;
    }
    // A first field made only of separators, such as ",", would otherwise be reported as 0.
    if (!anyDigit)
        return std::nullopt;
    return value;
}

} // namespace quillmer
