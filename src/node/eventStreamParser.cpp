#include "node/eventStreamParser.h"

#include "base/json.h"
#include "base/text.h"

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
    while (at < bytes.size() && !m_finished) {
        if (m_afterCR) {
            m_afterCR = false;
            if (bytes[at] == '\n') {
                ++at;
                continue;
            }
        }
        // Find the next CR or LF without looking at each byte in a loop of ours.
        const char* begin = bytes.data() + at;
        const qsizetype left = bytes.size() - at;
        const void* lf = std::memchr(begin, '\n', size_t(left));
        const void* cr = std::memchr(begin, '\r', size_t(left));
        const char* end = static_cast<const char*>(lf && cr ? std::min(lf, cr) : (lf ? lf : cr));
        if (!end) {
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
            if (m_partial.isEmpty()) {
                handleLine(QByteArrayView(begin, length), out);
            } else {
                m_partial.append(begin, length);
                if (m_partial.size() <= maxLineBytes)
                    handleLine(m_partial, out);
                m_partial.clear();
            }
        }
        m_overlong = false;
        m_afterCR = *end == '\r';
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
    const bool last = m_done || snapshot.state == u"complete" || snapshot.state == u"failed";
    out.append(std::move(snapshot));
    m_finished = last;
}

} // namespace quillmer
