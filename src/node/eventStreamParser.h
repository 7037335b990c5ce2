#pragma once

#include "node/inboxSession.h"

#include <QByteArray>
#include <QList>

namespace quillmer {

// Reads a session's server-sent event stream as it arrives. Lines end at LF, CR or CR LF (also
// across pieces). "event: done" (case-sensitive, spaces and tabs trimmed) makes the next snapshot
// the last; each "data:" line carries one whole InboxSession (lines are never joined) and a line
// that does not decode is skipped; a snapshot in state "complete" or "failed" is the last; every
// other line is ignored. A line longer than maxLineBytes is dropped whole, so a node that never
// ends its line cannot grow the buffer without bound.
class EventStreamParser {
public:
    static constexpr qsizetype maxLineBytes = 8 * 1024 * 1024;

    // The snapshots completed by these bytes, up to and including the last one.
    QList<InboxSession> feed(QByteArrayView bytes);
    // The body ended: an unterminated last line still counts.
    QList<InboxSession> finish();
    // True once the last snapshot was produced; later bytes are ignored.
    bool isFinished() const { return m_finished; }

private:
    void handleLine(QByteArrayView line, QList<InboxSession>& out);

    QByteArray m_partial;
    bool m_afterCr = false;
    bool m_overlong = false;
    bool m_done = false;
    bool m_finished = false;
};

} // namespace quillmer
