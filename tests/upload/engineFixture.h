#pragma once

#include "api/macSyncAPI.h"
#include "inMemoryHost.h"
#include "model/syncFolder.h"
#include "model/syncProfile.h"
#include "model/syncTask.h"
#include "model/taskLogEntry.h"
#include "node/nodeSessionEvent.h"
#include "peer/controlPlane.h"
#include "peer/nodeInboxPeer.h"
#include "peer/peerServer.h"
#include "support/tempDir.h"
#include "upload/parallelUploadEngine.h"
#include "upload/transportChooser.h"
#include "virtualClock.h"

#include <QObject>

#include <memory>

namespace quillmer::test {

// Picks the node's first "http2" transport (or else its first) and notes what it forgets.
class FirstHttp2Chooser : public TransportChooser {
public:
    QCoro::Task<Choice> negotiate(QString nodeKey, NodeCapabilities capabilities,
                                  std::shared_ptr<NodeInboxAPI> api) override;
    void forget(const QString& nodeKey) override { forgotten.append(nodeKey); }
    // The engine's tests never probe links.
    QCoro::Task<Probes> probeAll(QString, NodeCapabilities, std::shared_ptr<NodeInboxAPI>, double) override
    {
        co_return Probes{};
    }
    void forgetAll() override {}
    QSet<QString> supportedTransports() const override { return {QStringLiteral("http2"), QStringLiteral("quic")}; }

    QStringList negotiatedKeys;
    QStringList forgotten;
};

// The real wall clock moved by a settable number of seconds (ticket expiry tests).
class ShiftedClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc().addSecs(shift); }
    qint64 shift = 0;
};

// The simulator (control plane and node on one HTTPS server, plain HTTP on the next port), a
// signed-in in-memory host bound to it, and an engine.
class EngineFixture {
public:
    // With `realTime`, the engine waits in real time instead of virtual time (benchmarks).
    // The server records at most `recordBodyLimit` bytes of each request body.
    explicit EngineFixture(bool realTime = false, qint64 recordBodyLimit = 1 << 20);
    ~EngineFixture();

    // Adds a waiting task for a new file of `size` bytes; returns its id.
    QUuid addFile(const QString& name, qint64 size);
    // Adds a waiting task for a file that already exists in the folder.
    QUuid addTask(const QString& path, qint64 size);
    // Kicks the engine and runs the event loop until it is idle again.
    void runEngine(int timeoutMs = 60000);
    QString storedHash(const QUuid& taskId) const;
    // How many requests the simulator received with this method and path.
    qsizetype requestCount(const QByteArray& method, const QString& path) const;
    // Scripts the next `times` answers to a path of the task's session (e.g. "/chunks/0"), set up
    // as soon as the task gets its session.
    void scriptSession(const QUuid& taskId, const QByteArray& method, const QString& suffix,
                       const peer::PeerReply& reply, int times);
    // The signed-in session ends and another account's begins, as the model does it: a token of
    // its own, that account's profile (with `category`) and concurrency, and the engine forgets
    // the old session.
    void signInAnotherAccount(const std::optional<QString>& category, int maxConcurrency = 4);
    // The category each upload session the node was asked to open carried, in order (none when
    // the request carried none).
    QList<std::optional<QString>> openedSessionCategories() const;

    TempDir dir;
    peer::PeerServer server;
    quint16 port = 0;
    std::unique_ptr<peer::ControlPlane> plane;
    std::unique_ptr<peer::NodeInboxPeer> node;
    std::unique_ptr<MacSyncAPI> controlPlaneApi;
    VirtualClock waitClock;
    ShiftedClock wallClock;
    InMemoryHost host;
    FirstHttp2Chooser chooser;
    SyncFolder folder;
    std::unique_ptr<ParallelUploadEngine> engine;
};

QByteArray patternedBytes(qint64 size, int seed);
QString sha256sumOf(const QString& path);

} // namespace quillmer::test
