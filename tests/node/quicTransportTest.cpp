/*
 * Tests the node client and its HTTP/3 carrier against the simulated node, through negotiation,
 * session creation, chunk PUTs and completion. The listener is built on the fixture's HTTPS server
 * and uses the same port number, so requests over either transport land in one record, and the
 * tests read the HTTP version there to see which way a request went. A capabilities call comes
 * first in each test; it pins the served certificate, which a QUIC connection is then checked
 * against. Faults scripted on the listener show that a lost connection or a reset stream does not
 * turn into a move to TCP.
 */
#include "node/quicCarrier.h"
#include "node/transportNegotiator.h"
#include "nodePeerFixture.h"
#include "peer/http3Listener.h"
#include "peer/tlsIdentity.h"
#include "support/nodeRequests.h"
#include "support/testData.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace quillmer;

using quillmer::test::chunkRequest;
using quillmer::test::randomBytes;
using quillmer::test::sessionRequest;

namespace {

QJsonObject transportJson(const QString& name, int priority, const QString& endpoint)
{
    return {
        {QStringLiteral("name"), name}, {QStringLiteral("priority"), priority}, {QStringLiteral("endpoint"), endpoint}};
}

// The simulator's node with HTTP/3 on its HTTPS port number, announcing "quic" before "http2",
// and a node client whose HTTP/3 carrier is ours.
class QuicTransport : public ::testing::Test {
protected:
    void SetUp() override
    {
        listener.listen(f.port);
        // Both entries have priority 0 and http2 stands first, so the quic choice the first test
        // expects cannot come from taking the first entry of the list.
        f.node->setTransports(QJsonArray{transportJson(QStringLiteral("http2"), 0, f.server.baseUrl()),
                                         transportJson(QStringLiteral("quic"), 0, f.server.baseUrl())});
        api = NodeInboxAPI::create(f.server.baseUrl(), std::make_shared<QuicCarrier>());
        api->setTicket(QStringLiteral("t-1"));
    }
    // The negotiation ran TLS on pool threads; ending them frees OpenSSL's per-thread state.
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

    // Lists the HTTP versions of matching requests in the order the server recorded them; an empty
    // list means that no such request was recorded over either transport.
    QByteArrayList versionsOf(const QByteArray& method, const QString& pathPrefix) const
    {
        QByteArrayList versions;
        for (const auto& r : f.server.requests())
            if (r.method == method && r.path.startsWith(pathPrefix.toLatin1()))
                versions << r.version;
        return versions;
    }

    // The listener is built from f.server, so f has to come first. Members are destroyed in
    // reverse order, which ends the listener before the server it serves.
    test::NodePeerFixture f;
    peer::Http3Listener listener{f.server};
    std::shared_ptr<NodeInboxAPI> api;
    TransportNegotiator negotiator;
};

TEST_F(QuicTransport, CarriesCapabilitiesAndChunkPutsEndToEnd)
{
    // This first call runs over TCP and leaves the certificate's fingerprint in the pin delegate;
    // the assertion stops the test here if nothing was pinned.
    const NodeCapabilities caps = api->capabilities(8);
    ASSERT_TRUE(api->pinDelegate().pinnedFingerprintHex());

    const auto chosen = QCoro::waitFor(negotiator.negotiate(QStringLiteral("node"), caps, api));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, "quic");
    // One GET is the direct call above, the other the probe that the negotiation sends over QUIC
    // before it settles on that transport.
    EXPECT_EQ(versionsOf("GET", QStringLiteral("/v1/mac-inbox/capabilities")), QByteArrayList({"HTTP/1.1", "HTTP/3"}));

    const qint64 chunk = 1024 * 1024;
    // Four full chunks and a tail of 77 bytes make five chunks: for i = 4, file.mid starts at 4
    // MiB and returns just the 77 bytes left.
    const QByteArray file = randomBytes(4 * chunk + 77);
    const QString hash = peer::NodeInboxPeer::sha256Hex(file);
    NodeInboxAPI::NewSession request = sessionRequest(hash, file.size(), QStringLiteral("clip.mp4"));
    request.chunkSize = chunk;
    request.transport = QStringLiteral("quic");
    request.parallel = 4;
    const InboxSession created = api->createSession(request);
    ASSERT_TRUE(created.session_id);
    const QString id = *created.session_id;

    std::vector<std::thread> senders;
    for (qint64 i = 0; i < 5; ++i) {
        senders.emplace_back([&, i] {
            NodeInboxAPI::ChunkUpload put = chunkRequest(id, i, file.mid(i * chunk, chunk));
            put.sha256 = peer::NodeInboxPeer::sha256Hex(put.data);
            put.endpoint = chosen->endpoint;
            put.transportName = chosen->name;
            const auto reply = api->putChunk(put);
            EXPECT_EQ(reply.index, i);
        });
    }
    for (auto& sender : senders)
        sender.join();
    EXPECT_EQ(versionsOf("PUT", QStringLiteral("/v1/mac-inbox/sessions/")), QByteArrayList(5, "HTTP/3"));

    // A chunk whose bytes do not match its hash is refused by the node over HTTP/3 too.
    NodeInboxAPI::ChunkUpload tampered = chunkRequest(id, 0, "tampered");
    tampered.sha256 = peer::NodeInboxPeer::sha256Hex("other");
    tampered.endpoint = chosen->endpoint;
    tampered.transportName = chosen->name;
    EXPECT_THROW(api->putChunk(tampered), NodeInboxError);

    const InboxSession completed = api->complete(id);
    EXPECT_EQ(completed.state, "verifying");
    // sha256sum prints 64 hex digits before the name column; comparing them with the hash of the
    // source bytes shows that the five chunks were joined in order.
    EXPECT_EQ(test::shell(QStringLiteral("sha256sum < '%1'").arg(f.node->storedFilePath(hash))).left(64),
              hash.toLatin1());
}

TEST_F(QuicTransport, ChunksShareOneConnectionOpenedAgainWhenItDiesWithTheCertificateCheckedAgain)
{
    api->capabilities(8);
    const qint64 chunk = 256 * 1024;
    const QByteArray file = randomBytes(12 * chunk);
    const QString hash = peer::NodeInboxPeer::sha256Hex(file);
    NodeInboxAPI::NewSession request = sessionRequest(hash, file.size(), QStringLiteral("clip.mp4"));
    request.chunkSize = chunk;
    request.transport = QStringLiteral("quic");
    const QString id = *api->createSession(request).session_id;
    // Sends chunks first..last from four threads; a chunk whose request fails is sent again
    // (at most three times), as the engine's retries do.
    const auto sendChunks = [&](qint64 first, qint64 last) {
        // Each lane takes every fourth chunk: for chunks 0 to 7, lane 0 sends 0 and 4, lane 3
        // sends 3 and 7. No chunk belongs to two lanes.
        std::vector<std::thread> senders;
        for (int lane = 0; lane < 4; ++lane) {
            senders.emplace_back([&, lane] {
                for (qint64 i = first + lane; i <= last; i += 4) {
                    NodeInboxAPI::ChunkUpload put = chunkRequest(id, i, file.mid(i * chunk, chunk));
                    put.sha256 = peer::NodeInboxPeer::sha256Hex(put.data);
                    put.endpoint = f.server.baseUrl();
                    put.transportName = QStringLiteral("quic");
                    // A success leaves the loop. The third failure is reported from inside the
                    // thread, since an exception leaving a std::thread would end the process.
                    for (int attempt = 1; attempt <= 3; ++attempt) {
                        try {
                            api->putChunk(put);
                            break;
                        } catch (const Error& error) {
                            if (attempt == 3)
                                ADD_FAILURE() << i << ": " << error.description().toStdString();
                        }
                    }
                }
            });
        }
        for (auto& sender : senders)
            sender.join();
    };
    // Connections accepted so far are subtracted, so the checks count just those the chunks open:
    // one for the first eight chunks, then one more after the fault.
    const int beforeChunks = listener.acceptedConnections();
    sendChunks(0, 7);
    EXPECT_EQ(listener.acceptedConnections() - beforeChunks, 1);

    // The node drops the connection on chunk 8: the chunks on it are sent again on a new one.
    listener.scriptFault("PUT", QStringLiteral("/v1/mac-inbox/sessions/%1/chunks/8").arg(id).toLatin1(),
                         peer::Http3Listener::Fault::closeConnection);
    sendChunks(8, 11);
    EXPECT_EQ(listener.acceptedConnections() - beforeChunks, 2);
    EXPECT_TRUE(api->sessionSnapshot(id).missing_chunks.value_or(LenientIntArray{}).values.isEmpty());
    EXPECT_EQ(api->carrierFallbacks(), 0);

    // Another certificate at the node: the open connection keeps the one it checked, so the node
    // drops it, and the connection opened again meets the new certificate and is refused.
    f.server.setIdentity(peer::TlsIdentity::generate());
    listener.scriptFault("PUT", QStringLiteral("/v1/mac-inbox/sessions/%1/chunks/0").arg(id).toLatin1(),
                         peer::Http3Listener::Fault::closeConnection);
    NodeInboxAPI::ChunkUpload again = chunkRequest(id, 0, file.left(chunk));
    again.endpoint = f.server.baseUrl();
    again.transportName = QStringLiteral("quic");
    // This first PUT meets the scripted fault on the old connection. What counts is the second,
    // which has to open a new connection and so meets the new certificate.
    EXPECT_ANY_THROW(api->putChunk(again));
    try {
        api->putChunk(again);
        ADD_FAILURE() << "the swapped certificate was accepted";
    } catch (const NodeInboxError& error) {
        EXPECT_EQ(error.kind(), NodeInboxError::Kind::pinMismatch) << error.description().toStdString();
    }
    // Nothing ever went over TCP instead.
    for (const QByteArray& version : versionsOf("PUT", QStringLiteral("/v1/mac-inbox/sessions/")))
        EXPECT_EQ(version, "HTTP/3");
}

TEST_F(QuicTransport, AStreamResetOfAChunkIsATransportFailureNotAFallback)
{
    api->capabilities(8);
    // The session is never completed, so its hash need not fit the data; ten bytes with a chunk
    // size of ten make chunk 0 the whole file.
    NodeInboxAPI::NewSession request = sessionRequest(QString(64, u'a'), 10, QStringLiteral("a.mp4"));
    request.chunkSize = 10;
    request.transport = QStringLiteral("quic");
    const InboxSession created = api->createSession(request);
    const QString path = QStringLiteral("/v1/mac-inbox/sessions/%1/chunks/0").arg(*created.session_id);
    listener.scriptFault("PUT", path.toLatin1(), peer::Http3Listener::Fault::resetStream);
    NodeInboxAPI::ChunkUpload put = chunkRequest(*created.session_id, 0, "0123456789");
    put.endpoint = f.server.baseUrl();
    put.transportName = QStringLiteral("quic");
    EXPECT_ANY_THROW(api->putChunk(put));
    // The request may have reached the node, so it was not repeated over TCP.
    EXPECT_TRUE(versionsOf("PUT", path).isEmpty());
}

} // namespace
