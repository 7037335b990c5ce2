/*
 * Joins a node peer and a NodeInboxAPI client over one server, both using the same ticket, and
 * collects the client's debug records under a mutex. It also computes the served certificate's
 * fingerprint with command-line tools, independently of the client.
 */
#include "nodePeerFixture.h"

#include <QProcess>

#include <stdexcept>

namespace quillmer::test {

QByteArray shell(const QString& command)
{
    QProcess p;
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        throw std::runtime_error(QString(QStringLiteral("command failed: ") + command).toStdString());
    return p.readAllStandardOutput();
}

NodePeerFixture::NodePeerFixture()
{
    // Listening comes first because the base URL below is read from the server.
    port = peer::NodeInboxPeer::listenWithPlainBeside(server);
    node = std::make_unique<peer::NodeInboxPeer>(server, dir.filePath(QStringLiteral("node")));
    node->setExpectedTicket(QStringLiteral("t-1"));
    api = NodeInboxAPI::create(server.baseUrl() + QStringLiteral("/"));
    api->setTicket(QStringLiteral("t-1"));
    // The callback captures this, so it must not run after the fixture is gone.
    api->setOnRequestDebug([this](const NodeRequestDebug& record) {
        QMutexLocker lock(&m_lock);
        m_records.append(record);
    });
}

QString NodePeerFixture::plainBase() const
{
    // The plain listener sits one port above the main one: 40000 gives 40001.
    return QStringLiteral("http://127.0.0.1:%1").arg(port + 1);
}

QList<NodeRequestDebug> NodePeerFixture::debugRecords() const
{
    QMutexLocker lock(&m_lock);
    return m_records;
}

QString NodePeerFixture::fingerprintByOpenSsl() const
{
    const QString pem = dir.write(QStringLiteral("served.pem"), server.identity().certificatePem());
    // The digest covers the DER bytes, not the PEM text. sha256sum prints 64 hex digits before the
    // file name, and only those are kept.
    return QString::fromLatin1(
        shell(QStringLiteral("openssl x509 -in '%1' -outform DER | sha256sum").arg(pem)).left(64));
}

} // namespace quillmer::test
