#include "gtlsServer.h"

#include "platform/http3/http3Client.h"
#include "support/testData.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace std::chrono_literals;

namespace quillmer {
using quillmer::test::randomBytes;

namespace {

using Kind = Http3Error::Kind;

Http3Request get(const QString& url, std::chrono::milliseconds timeout = 10s)
{
    Http3Request request;
    request.url = QUrl(url);
    request.timeout = timeout;
    return request;
}

// Runs `call` and returns the Http3Error it throws; fails the test when it returns.
template <typename Call>
Http3Error errorOf(Call&& call)
{
    try {
        call();
    } catch (const Http3Error& error) {
        return error;
    }
    ADD_FAILURE() << "no Http3Error thrown";
    return Http3Error(Kind::protocolError);
}

// How the GUI thread uses the client: the blocking call runs on the pool, the coroutine waits.
QCoro::Task<QByteArray> fetchOnPool(QString url)
{
    QFuture<Http3Response> future = QtConcurrent::run([url] { return Http3Client().send(get(url)); });
    const Http3Response response = co_await future;
    co_return response.body;
}

// A UDP socket on 127.0.0.1 that takes every datagram and never answers.
class SilentPeer {
public:
    SilentPeer()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~SilentPeer() { ::close(m_fd); }
    QString url() const { return QStringLiteral("https://127.0.0.1:%1/x").arg(m_port); }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

class Http3ClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new test::GtlsServer; }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    static test::GtlsServer* s_server;
};

test::GtlsServer* Http3ClientTest::s_server = nullptr;

TEST_F(Http3ClientTest, FetchesJsonAndALargeFileIntact)
{
    const QByteArray json = R"({"ok":true,"transports":[{"name":"quic","priority":0,"endpoint":"x"}]})";
    s_server->addFile(QStringLiteral("v1/mac-inbox/capabilities"), json);
    const QString bigPath = s_server->addFile(QStringLiteral("big.bin"), randomBytes(3 * 1024 * 1024 + 17));

    const Http3Client client;
    const Http3Response capabilities = client.send(get(s_server->url(QStringLiteral("/v1/mac-inbox/capabilities"))));
    EXPECT_EQ(capabilities.status, 200);
    EXPECT_EQ(capabilities.body, json);
    EXPECT_EQ(capabilities.peerFingerprintHex, s_server->fingerprint());

    const Http3Response big = client.send(get(s_server->url(QStringLiteral("/big.bin"))));
    ASSERT_EQ(big.status, 200);
    const QByteArray expected = test::runTool(QStringLiteral("sha256sum"), {bigPath}).left(64);
    EXPECT_EQ(QCryptographicHash::hash(big.body, QCryptographicHash::Sha256).toHex(), expected);
    EXPECT_EQ(big.header("content-length").toLongLong(), big.body.size());
}

TEST_F(Http3ClientTest, PinDecidesWhetherTheCertificateIsAccepted)
{
    s_server->addFile(QStringLiteral("pinned"), "pinned body");
    const QString right = s_server->fingerprint();
    QString wrong = right;
    wrong[0] = wrong[0] == u'0' ? u'1' : u'0';

    struct Case {
        const char* name;
        std::optional<QString> pin;
        bool accepted;
    };
    const Case cases[] = {
        {"no pin", std::nullopt, true},
        {"pin", right, true},
        {"upper-case pin", right.toUpper(), true},
        {"other pin", wrong, false},
        {"empty pin", QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Http3Client client({.pinnedFingerprintHex = c.pin});
        const auto request = get(s_server->url(QStringLiteral("/pinned")));
        if (c.accepted) {
            EXPECT_EQ(client.send(request).body, "pinned body");
        } else {
            const Http3Error error = errorOf([&] { client.send(request); });
            EXPECT_EQ(error.kind(), Kind::pinMismatch);
            EXPECT_FALSE(error.requestSent());
            EXPECT_EQ(error.description(), QStringLiteral("节点证书指纹校验失败"));
        }
    }
}

TEST_F(Http3ClientTest, RunsSeveralRequestsAsStreamsOfOneConnection)
{
    const QByteArray a = randomBytes(600 * 1024);
    s_server->addFile(QStringLiteral("a.bin"), a);
    s_server->addFile(QStringLiteral("b.txt"), "bee");

    std::vector<Http3Request> requests;
    for (int i = 0; i < 6; ++i)
        requests.push_back(get(s_server->url(i % 2 ? QStringLiteral("/b.txt") : QStringLiteral("/a.bin"))));
    requests.push_back(get(s_server->url(QStringLiteral("/missing"))));

    const auto results = Http3Client().sendAll(std::move(requests));
    ASSERT_EQ(results.size(), 7u);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(results[i].response) << i << " " << results[i].error->what();
        EXPECT_EQ(results[i].response->body, i % 2 ? QByteArray("bee") : a);
    }
    EXPECT_EQ(results[6].value().status, 404);
}

TEST_F(Http3ClientTest, SendsEightMebibyteBodiesWholeAndStreamed)
{
    // gtlsserver answers any method with the file and ignores the body; what this checks is
    // that the whole body passes flow control and the exchange completes.
    s_server->addFile(QStringLiteral("put-target"), "stored");
    const QByteArray chunk = randomBytes(8 * 1024 * 1024);

    Http3Request whole = get(s_server->url(QStringLiteral("/put-target")), 30s);
    whole.method = "PUT";
    whole.headers = {{"Content-Type", "application/octet-stream"}, {"X-Chunk-Sha256", "abc"}};
    whole.body = chunk;

    Http3Request streamed = whole;
    streamed.body.clear();
    qsizetype offset = 0;
    int pieces = 0;
    streamed.bodySource = [&]() {
        const QByteArray piece = chunk.mid(offset, 256 * 1024);
        offset += piece.size();
        ++pieces;
        return piece;
    };
    streamed.bodySourceLength = chunk.size();

    const Http3Client client;
    EXPECT_EQ(client.send(whole).body, "stored");
    EXPECT_EQ(client.send(streamed).body, "stored");
    EXPECT_EQ(offset, chunk.size());
    EXPECT_EQ(pieces, 33); // 32 pieces and the empty one that ends the body
}

TEST_F(Http3ClientTest, WorksFromPoolThreadsAndAwaitsFromACoroutine)
{
    s_server->addFile(QStringLiteral("c.txt"), "sea");
    const QString url = s_server->url(QStringLiteral("/c.txt"));

    QList<QFuture<QByteArray>> futures;
    for (int i = 0; i < 4; ++i)
        futures.append(QtConcurrent::run([url] { return Http3Client().send(get(url)).body; }));
    for (auto& future : futures)
        EXPECT_EQ(future.result(), "sea");

    QCoro::Task<QByteArray> task = fetchOnPool(url);
    const QByteArray awaited = QCoro::waitFor(std::move(task));
    EXPECT_EQ(awaited, "sea");
}

TEST(Http3ClientEarlyResponse, TakesAnAnswerThatComesBeforeTheWholeBody)
{
    // This server answers as soon as it has the request's head, then asks the client to stop
    // sending the body (STOP_SENDING): the answer counts, the rest of the body is not sent.
    test::GtlsServer server(0, QStringLiteral("127.0.0.1"), {QStringLiteral("--early-response")});
    server.addFile(QStringLiteral("early"), "answered early");
    Http3Request put = get(server.url(QStringLiteral("/early")), 20s);
    put.method = "PUT";
    put.body = randomBytes(8 * 1024 * 1024);
    const Http3Response response = Http3Client().send(put);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "answered early");
}

TEST(Http3ClientLossyPath, RecoversFromLostPacketsBothWays)
{
    // gtlsserver drops a tenth of what it sends and of what it receives: the handshake, the
    // request body and the response all need retransmissions driven by the client's timers.
    test::GtlsServer server(0, QStringLiteral("127.0.0.1"),
                            {QStringLiteral("--tx-loss=0.1"), QStringLiteral("--rx-loss=0.1")});
    const QByteArray file = randomBytes(1024 * 1024);
    server.addFile(QStringLiteral("lossy.bin"), file);
    // Limited as the uploader limits a chunk: by how long no byte moves, not by the whole
    // exchange. When the handshake loses a packet, the server's first RTT sample spans its
    // retransmission timeout (seconds); it paces its answer by that RTT and unlearns it slowly,
    // so on a busy machine the exchange took 20-35 s now and then while bytes kept moving, never
    // more than a few seconds apart.
    Http3Request put = get(server.url(QStringLiteral("/lossy.bin")), 120s);
    put.idleTimeout = 30s;
    put.method = "PUT";
    put.body = randomBytes(512 * 1024);
    const Http3Response response = Http3Client().send(put);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, file);
}

TEST(Http3ClientOverIpv6, FetchesFromAnIpv6Literal)
{
    // The URL's host is "[::1]": the socket is IPv6, the authority keeps its brackets.
    test::GtlsServer server(0, QStringLiteral("::1"));
    server.addFile(QStringLiteral("six.txt"), "over ipv6");
    const Http3Response response = Http3Client({.pinnedFingerprintHex = server.fingerprint()})
                                       .send(get(server.url(QStringLiteral("/six.txt"))));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "over ipv6");
}

TEST(Http3ClientFailures, ASilentServerEndsAtTheHandshakeDeadline)
{
    const SilentPeer peer;
    const Http3Client client({.pinnedFingerprintHex = {}, .handshakeTimeout = 700ms});
    QElapsedTimer timer;
    timer.start();
    const Http3Error error = errorOf([&] { client.send(get(peer.url(), 30s)); });
    EXPECT_EQ(error.kind(), Kind::timedOut);
    EXPECT_FALSE(error.requestSent());
    EXPECT_GE(timer.elapsed(), 650);
    EXPECT_LT(timer.elapsed(), 3'000);

    // The request's own time-out caps the handshake wait too.
    timer.restart();
    const Http3Error capped = errorOf([&] { Http3Client().send(get(peer.url(), 400ms)); });
    EXPECT_EQ(capped.kind(), Kind::timedOut);
    EXPECT_LT(timer.elapsed(), 2'000);
}

TEST(Http3ClientFailures, CancellingWakesABlockedCallAtOnce)
{
    const SilentPeer peer;
    CancelToken token;
    std::thread canceller([&token] {
        std::this_thread::sleep_for(200ms);
        token.cancel();
    });
    QElapsedTimer timer;
    timer.start();
    const Http3Error error = errorOf([&] { Http3Client().send(get(peer.url(), 30s), &token); });
    canceller.join();
    EXPECT_EQ(error.kind(), Kind::cancelled);
    EXPECT_LT(timer.elapsed(), 1'500);
}

TEST(Http3ClientFailures, RefusesWhatItCannotSend)
{
    struct Case {
        const char* url;
        Kind kind;
    };
    const Case cases[] = {
        {"http://127.0.0.1:1/x", Kind::badURL},
        {"https:///nohost", Kind::badURL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const Http3Error error = errorOf([&] { Http3Client().send(get(QString::fromLatin1(c.url), 2s)); });
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_FALSE(error.requestSent());
    }

    // A closed UDP port answers with ICMP "unreachable": the attempt ends long before its
    // deadline, so a caller can fall back to TCP at once.
    QElapsedTimer timer;
    timer.start();
    const Http3Error refused = errorOf(
        [&] { Http3Client().send(get(QStringLiteral("https://127.0.0.1:%1/x").arg(test::freeUdpPort()), 10s)); });
    EXPECT_EQ(refused.kind(), Kind::handshakeFailed);
    EXPECT_FALSE(refused.requestSent());
    EXPECT_LT(timer.elapsed(), 2'000);
}

} // namespace
} // namespace quillmer
