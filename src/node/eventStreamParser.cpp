/*
 * Cuts a byte stream that arrives in arbitrary pieces into lines and turns the data lines into
 * InboxSession snapshots. feed() passes each complete line to handleLine() and keeps an unfinished
 * tail in m_partial for the next call; finish() hands over the tail left at the end. Once
 * handleLine() sets m_finished, both stop producing snapshots.
 */
#include "node/eventStreamParser.h"

#include "base/json.h"
#include "base/text.h"

#include <algorithm>
#include <cstring>

namespace quillmer {

namespace {

QString fieldValue(QByteArrayView line, qsizetype prefixLength)
{
    return text::trimmedSpacesAndTabs(QString::fromUtf8(line.sliced(prefixLength)));
}

} // namespace

QList<InboxSession> EventStreamParser::feed(QByteArrayView bytes)
{
    QList<InboxSession> out;
    qsizetype at = 0;
    // The next LF and CR at or after `at` (size() when there is none), each searched again only
    // once passed, so a piece is scanned once whatever its lines.
    qsizetype nextLf = -1;
    qsizetype nextCr = -1;
    const auto find = [&bytes](char c, qsizetype from) {
        const void* hit = std::memchr(bytes.data() + from, c, size_t(bytes.size() - from));
        return hit ? static_cast<const char*>(hit) - bytes.data() : bytes.size();
    };
    while (at < bytes.size() && !m_finished) {
        // The CR already ended its line, so an LF right after it is skipped as part of the same
        // ending, even when it opens the next piece.
        if (m_afterCr) {
            m_afterCr = false;
            if (bytes[at] == '\n') {
                ++at;
                continue;
            }
        }
        if (nextLf < at)
            nextLf = find('\n', at);
        if (nextCr < at)
            nextCr = find('\r', at);
        const char* begin = bytes.data() + at;
        const qsizetype left = bytes.size() - at;
        const qsizetype endAt = std::min(nextLf, nextCr);
        const char* end = endAt < bytes.size() ? bytes.data() + endAt : nullptr;
        if (!end) {
            // While an overlong line goes on, its bytes are not stored; only its end is looked
            // for.
            if (!m_overlong)
                m_partial.append(begin, left);
            if (m_partial.size() > maxLineBytes) {
                m_partial.clear();
                m_overlong = true;
            }
            break;
        }
        const qsizetype length = end - begin;
        if (!m_overlong) {
            // A line that lies whole within this piece is parsed in place, without a copy.
            if (m_partial.isEmpty()) {
                handleLine(QByteArrayView(begin, length), out);
            } else {
                m_partial.append(begin, length);
                if (m_partial.size() <= maxLineBytes)
                    handleLine(m_partial, out);
                m_partial.clear();
            }
        }
        // The overlong line ends here, so the next one is read normally again.
        m_overlong = false;
        m_afterCr = *end == '\r';
        at += length + 1;
    }
    return out;
}

QList<InboxSession> EventStreamParser::finish()
{
    QList<InboxSession> out;
    if (!m_finished && !m_overlong && !m_partial.isEmpty())
        handleLine(m_partial, out);
    m_partial.clear();
    m_finished = true;
    return out;
}

void EventStreamParser::handleLine(QByteArrayView line, QList<InboxSession>& out)
{
    if (m_finished)
        return;
    if (line.startsWith("event:")) {
        if (fieldValue(line, 6) == u"done")
            m_done = true;
        return;
    }
    if (!line.startsWith("data:"))
        return;
    InboxSession snapshot;
    try {
        snapshot = json::decodeDocument<InboxSession>(fieldValue(line, 5).toUtf8());
    } catch (const json::DecodeError&) {
        return;
    }
    // A data line that failed to decode returned above and left m_done set, so "event: done"
    // applies to the next snapshot that does decode.
    const bool last = m_done || snapshot.state == u"complete" || snapshot.state == u"failed";
    out.append(std::move(snapshot));
    m_finished = last;
}

} // namespace quillmer
