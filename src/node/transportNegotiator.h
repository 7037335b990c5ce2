#pragma once

#include "node/nodeCapabilities.h"
#include "node/nodeTransport.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace quillmer {

class NodeInboxAPI;

// Chooses the transport this client uses for a node: keeps the transports the client can drive
// ("quic", "http2", and "sftp" when rsync is installed), orders them by preference (quic, then
// http2, then sftp; the node's priority orders transports of one name), and takes the first one
// that answers a short probe. The choice is remembered per node key, in memory only, so later
// uploads skip the probes while the node still offers it.
//
// "quic" and "http2" are probed by a capabilities fetch from the transport's endpoint (through
// the node client, so a fingerprint announced there becomes the client's pin); "sftp" by a TCP
// connection to the endpoint's host and port (22 when none) within the time-out. A "quic" probe
// answered over the QUIC carrier's fall-back (HTTPS on TCP, when UDP does not get through) is a
// transport that answered, but not over QUIC: an "http2" transport that answers is chosen before
// it. When no "http2" candidate answers, that "quic" transport is chosen, before "sftp": its
// requests go over HTTPS on TCP as long as QUIC fails, and the node stays usable. So the order of
// choice is "quic" that QUIC carried, "http2", "quic" that only TCP answered, "sftp"; negotiate()
// and probeAll() choose by this one rule.
//
// A choice made because QUIC failed (its probe answered only over the fall-back, or failed while
// the carrier keeps QUIC blocked for the endpoint after a failure there) is remembered only until
// that block ends, so the next upload after it probes QUIC again. Other choices are remembered
// while the node offers the transport. What is remembered is the candidate that answered, its
// name and its endpoint: of two endpoints of one name, the one that did not answer is never
// handed out for the one that did.
//
// negotiate() and probeAll() run on the GUI thread, which alone touches the cache; nothing
// here throws: a failure is a probe that answers false.
class TransportNegotiator {
public:
    // One capabilities fetch of the node client: from `base`, with the transport name deciding
    // the carrier ("quic": HTTP/3), within `timeout` seconds. Throws on any failure; answers
    // whether the reply came over the carrier's fall-back (HTTPS on TCP) instead of QUIC.
    using CapabilitiesFetch = std::function<QCoro::Task<bool>(QString base, QString transportName, double timeout)>;
    // While the QUIC carrier sends requests for `endpoint` over TCP because QUIC failed there a
    // moment ago, the moment it tries QUIC again; none when it tries QUIC now.
    using QuicBlock = std::function<std::optional<std::chrono::steady_clock::time_point>(const QString& endpoint)>;

    // The detail of a "quic" probe that only the fall-back over TCP answered.
    static inline const QString quicOverTcpDetail = QStringLiteral("QUIC 不可用，探测经 HTTPS（TCP）回退送达");

    struct ProbeResult {
        NodeTransport transport;
        bool ok = false;
        qint64 latencyMs = 0;
        std::optional<QString> detail;
        // A "quic" transport that answered only over the carrier's fall-back: its requests go over
        // HTTPS on TCP while QUIC fails.
        bool overTcp = false;

        bool operator==(const ProbeResult&) const = default;
    };
    // Every candidate's probe, in preference order, and the one chosen for the node (its index),
    // none when no candidate answered.
    struct Probes {
        QList<ProbeResult> results;
        std::optional<qsizetype> chosen;
    };

    static inline const QString defaultRsyncPath = QStringLiteral("/usr/bin/rsync");

    // `rsyncPath` is the program whose presence makes "sftp" usable (checked on every call).
    explicit TransportNegotiator(QString rsyncPath = defaultRsyncPath);

    static QSet<QString> clientSupportedTransports(const QString& rsyncPath = defaultRsyncPath);
    static QList<NodeTransport> sortedCandidates(const NodeCapabilities& capabilities,
                                                 const QString& rsyncPath = defaultRsyncPath);

    // The transport to use for this node, or none when no candidate answers. Without
    // `quicBlock`, no block of QUIC is known: a choice made because QUIC failed is not remembered.
    QCoro::Task<std::optional<NodeTransport>> negotiate(QString nodeKey, NodeCapabilities capabilities,
                                                        CapabilitiesFetch fetch, QuicBlock quicBlock = {});
    // Probes every candidate in order, one at a time, for the link report; chooses among those
    // that answered as negotiate() does and remembers the choice for as long as negotiate() would
    // on the same answers (the candidates negotiate() would not have probed count for neither),
    // or forgets the node when none answered.
    QCoro::Task<Probes> probeAll(QString nodeKey, NodeCapabilities capabilities, CapabilitiesFetch fetch,
                                 double timeout, QuicBlock quicBlock = {});

    // The same, probing through a node client's fetchCapabilities() on the engine's pool.
    QCoro::Task<std::optional<NodeTransport>> negotiate(QString nodeKey, NodeCapabilities capabilities,
                                                        std::shared_ptr<NodeInboxAPI> api);
    QCoro::Task<Probes> probeAll(QString nodeKey, NodeCapabilities capabilities, std::shared_ptr<NodeInboxAPI> api,
                                 double timeout);
    static CapabilitiesFetch fetchThrough(std::shared_ptr<NodeInboxAPI> api);
    static QuicBlock quicBlockOf(std::shared_ptr<NodeInboxAPI> api);

    static QCoro::Task<std::pair<bool, std::optional<QString>>> probeDetailed(NodeTransport transport,
                                                                              CapabilitiesFetch fetch, double timeout,
                                                                              QString rsyncPath = defaultRsyncPath);
    // Whether a TCP connection to host and port is established within `timeout` seconds.
    static QCoro::Task<bool> probeTCP(QString host, quint16 port, double timeout);

    // The remembered choices: read, drop one, drop all. Only the GUI thread calls these. A choice
    // whose time is over reads as none.
    std::optional<NodeTransport> cachedTransport(const QString& nodeKey) const;
    void forget(const QString& nodeKey) { m_cache->remove(nodeKey); }
    void forgetAll() { m_cache->clear(); }
    // clientSupportedTransports() with this negotiator's rsync path.
    QSet<QString> supportedTransports() const { return clientSupportedTransports(m_rsyncPath); }

private:
    // A remembered choice: the candidate that answered and, for a choice made because QUIC
    // failed, the moment it is no longer trusted.
    struct Remembered {
        NodeTransport transport;
        std::optional<std::chrono::steady_clock::time_point> until;
    };
    using Cache = QHash<QString, Remembered>;
    // One probe, telling a "quic" probe that only the carrier's fall-back answered apart.
    struct Probed {
        bool ok = false;
        std::optional<QString> detail;
        bool overTcp = false;
    };
    class Choosing;
    static QCoro::Task<Probed> probe(NodeTransport transport, CapabilitiesFetch fetch, double timeout,
                                     QString rsyncPath);

    QString m_rsyncPath;
    // Shared with the probes under way, which may finish after the negotiator is gone (its
    // owner went while a probe waited): they then write into a cache nobody reads any more.
    std::shared_ptr<Cache> m_cache = std::make_shared<Cache>();
};

} // namespace quillmer
