#pragma once

#include "node/nodeInboxAPI.h"
#include "peer/nodeInboxPeer.h"
#include "peer/peerServer.h"
#include "support/tempDir.h"

#include <QMutex>

#include <memory>

namespace quillmer::test {

// The simulator's node over HTTPS (and plain HTTP on the next port), a client for it holding
// ticket "t-1", and every diagnostic record the client hands out.
class NodePeerFixture {
public:
    NodePeerFixture();

    QString plainBase() const;
    QList<NodeRequestDebug> debugRecords() const;
    // The fingerprint of the served certificate as the openssl and sha256sum commands compute it.
    QString fingerprintByOpenSsl() const;

    TempDir dir;
    peer::PeerServer server;
    std::unique_ptr<peer::NodeInboxPeer> node;
    quint16 port = 0;
    std::shared_ptr<NodeInboxAPI> api;

private:
    mutable QMutex m_lock;
    QList<NodeRequestDebug> m_records;
};

// Runs a shell command and returns its standard output; throws when it fails.
QByteArray shell(const QString& command);

} // namespace quillmer::test
