#pragma once

#include "model/linkProbeReport.h"
#include "node/nodeCapabilities.h"
#include "node/nodeTransport.h"
#include "upload/transportChooser.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

#include <optional>

namespace quillmer {

// Collects the rows of one link probe as its steps run (the upload ticket's endpoints, then per
// control-plane base its capabilities read and its transports) and turns them into the report.
// The selected transport is the one chosen for the first base where one was chosen: the one its
// uploads use, named after what carries them.
class LinkProbeBuilder {
public:
    // A report of a probe that could not start: the text is its summary and its error.
    static LinkProbeReport endedEarly(const QDateTime& now, const QString& text);

    // One endpoint of the upload ticket; an empty URL adds no row.
    void addTicketEndpoint(const QString& name, const QString& role, const QString& url);
    void addInvalidBase(const QString& base);
    void addFailedBase(const QString& base, qint64 elapsedMs, const QString& description);
    // A base not asked at all, for the reason given.
    void addSkippedBase(const QString& base, const QString& reason);
    // Also learns the fingerprint prefix when none is known yet.
    void addAnsweringBase(const QString& base, qint64 elapsedMs, const NodeCapabilities& caps);
    // The probes of one base's transports, a row each; every one that answered counts.
    void addTransportResults(const QString& base, const TransportChooser::Probes& probes);
    // A row for every offered transport this machine cannot use.
    void addUnsupportedTransports(const QString& base, const NodeCapabilities& caps, const QSet<QString>& supported);

    // The finished report. nodeId is the ticket's (or the profile's) node; ticketControlURL the
    // ticket's control URL, used when nothing was selected.
    LinkProbeReport finish(const QDateTime& now, const std::optional<QString>& nodeId,
                           const std::optional<QString>& ticketControlURL, const QStringList& bases) const;

private:
    struct Selection {
        QString base;
        // The name shown for what carries the transport's requests ("http2" for a "quic"
        // transport that goes over HTTPS on TCP).
        QString transportName;
        QString endpoint;
        qint64 latencyMs = 0;
    };

    QList<LinkProbeItem> m_items;
    std::optional<Selection> m_selection;
    int m_answeringTransports = 0;
    std::optional<QString> m_fingerprintPrefix;
};

} // namespace quillmer
