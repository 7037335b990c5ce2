#pragma once

#include <QByteArray>
#include <QList>
#include <QStringView>

#include <optional>

namespace quillmer {

// Reads the standard output of `rsync --info=progress2` and yields the transferred byte counts.
// rsync ends each progress record with "\r" (the last one also with "\n"); the pipe hands the
// output over in blocks that may end inside a record or inside a UTF-8 sequence, so the text after
// the last record end is kept and completed by the next block.
class RsyncProgressReader {
public:
    // Takes the next block of output; returns the byte counts of the records it completed, in order.
    QList<qint64> feed(const QByteArray& block);
    // The output has ended: parses what is left as a last record.
    QList<qint64> finish();

    // The byte count of one progress record ("   1,234,567  54%   9.79MB/s    0:00:01"), or
    // nothing when the text is not a progress record.
    static std::optional<qint64> parseProgress2Bytes(QStringView line);

private:
    static void parseRecord(QByteArrayView record, QList<qint64>& values);

    QByteArray m_pending;
};

} // namespace quillmer
