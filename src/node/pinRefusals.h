#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <mutex>

namespace quillmer {

// The HTTPS bases (host and port) whose pinned certificate was refused, as one signed-in session
// learns them. Every node client made for the session (and every client made from those) shares
// one record and notes a refusal the moment any of its requests meets one, on whatever thread,
// however long ago the client stopped being the one the session hands out: a read in flight, a
// delivery's client, the event stream, a transport probe. The walk over a node's bases reads it.
//
// A base stays refused until that same base is pinned again by an answer that agrees with the
// certificate it came with (the re-pin read), or until the session, and with it the record, ends.
// A base that is not "https" is never recorded: its clients hold no certificate of their own.
class PinRefusals {
public:
    // The pin of the client of `base` refused the server (or refused to send in clear).
    void record(const QString& base);
    // The base was pinned again by an answer that agrees with its certificate.
    void lift(const QString& base);
    bool isRefused(const QString& base) const;
    // Whether some HTTPS base of the host that `url` names (whatever its scheme) is refused.
    bool refusesHostOf(const QString& url) const;

private:
    mutable std::mutex m_lock;
    // Host -> the ports of its refused bases.
    QHash<QString, QSet<int>> m_refused;
};

} // namespace quillmer
