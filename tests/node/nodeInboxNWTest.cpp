/*
 * Drives request() against loopback servers and checks the response, the bytes the server
 * received, or the kind of NWClientError raised. The TLS tests share certificates and served files
 * that OpenSslServers builds once, while the plain HTTP tests hand RawServer a lambda that scripts
 * the answer on the accepted socket. failureOf turns an expected throw into a value, so that a
 * test can examine both its kind and its text. The last test makes the same call on a thread pool
 * and awaits it in a coroutine.
 */
#include "node/nodeInboxNW.h"
#include "base/cancelToken.h"
#include "node/poolTask.h"
#include "rawServer.h"
#include "support/tempDir.h"
#include "tlsFixture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace quillmer;
using namespace quillmer::NodeInboxNW;
using quillmer::test::RawServer;

namespace {

// The whole string goes through QUrl's parser, so the path may carry percent escapes and a query.
// It brings its own leading slash, or is empty to leave the URL ending at the port.
QUrl local(quint16 port, const QString& path, const QString& scheme = QStringLiteral("http"))
{
    return QUrl(scheme + QStringLiteral("://127.0.0.1:") + QString::number(port) + path);
}

void reply(int fd, const QByteArray& bytes)
{
    RawServer::write(fd, bytes);
}

// Keeps the connection open until the client closes it (or a few seconds pass).
void holdOpen(int fd)
{
    pollfd in{fd, POLLIN, 0};
    char sink[256];
    // The 4000 ms limit applies to each wait, so arriving data starts it afresh. Silence makes
    // poll return 0, a close makes recv return 0 and an error gives -1; each of them ends the
    // loop.
    while (::poll(&in, 1, 4000) > 0 && ::recv(fd, sink, sizeof sink, 0) > 0) {
    }
}

template <class F>
NWClientError failureOf(F&& call)
{
    try {
        call();
    } catch (const NWClientError& e) {
        return e;
    }
    // ADD_FAILURE records the failure without leaving the function, so a value is still needed.
    // The badURL below is only a filler, and the caller's own checks may fail on it too.
    ADD_FAILURE() << "no NWClientError";
    return NWClientError::badURL();
}

// The pointers are static because the suite-wide set-up runs without a fixture object. Tests share
// what they point to and must leave it unchanged.
class OpenSslServers : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new test::TempDir;
        first = new test::Certificate(test::makeCertificate(dir->path(), QStringLiteral("first")));
        second = new test::Certificate(test::makeCertificate(dir->path(), QStringLiteral("second")));
        dir->write(QStringLiteral("hello.txt"), "hello over tls\n");
        // Holds a complete answer, status lines included, because the -HTTP server mode sends a
        // file as it stands. The sizes count bytes: 6 for "hello," and 7 for " chunks" with its
        // leading space, then 0 ends the body.
        dir->write(QStringLiteral("chunked.http"),
                   "HTTP/1.1 100 Continue\r\n\r\n"
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                   "6\r\nhello,\r\n7\r\n chunks\r\n0\r\n\r\n");
    }
    static void TearDownTestSuite()
    {
        delete first;
        delete second;
        delete dir;
    }
    static inline test::TempDir* dir = nullptr;
    static inline test::Certificate* first = nullptr;
    static inline test::Certificate* second = nullptr;
};

} // namespace

TEST_F(OpenSslServers, LearnsTheLeafFingerprintAndHoldsToThePin)
{
    test::OpenSslServer server(*first, dir->path(), QStringLiteral("-WWW"));
    const QUrl url = local(server.port(), QStringLiteral("/hello.txt"), QStringLiteral("https"));

    QString observed;
    // With no pin given, the certificate is accepted and the callback is the only way to learn its
    // fingerprint.
    const Response r = request(url, QStringLiteral("get"), {}, std::nullopt, 10, std::nullopt,
                               [&](const QString& fp) { observed = fp; });
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hello over tls\n");
    EXPECT_EQ(observed, first->fingerprint);

    // The pin is compared case-insensitively.
    EXPECT_EQ(request(url, QStringLiteral("GET"), {}, std::nullopt, 10, first->fingerprint.toUpper()).status, 200);

    // Another certificate under that pin fails the handshake.
    test::OpenSslServer other(*second, dir->path(), QStringLiteral("-WWW"));
    const auto e = failureOf([&] {
        request(local(other.port(), QStringLiteral("/hello.txt"), QStringLiteral("https")), QStringLiteral("GET"), {},
                std::nullopt, 10, first->fingerprint);
    });
    EXPECT_EQ(e.kind(), NWClientError::Kind::connectFailed);
    // The message quotes the first twelve characters of the fingerprint the server presented, here
    // the second certificate's, not the pinned one. The prefix check leaves the rest of the text
    // open.
    EXPECT_TRUE(e.description().startsWith(QStringLiteral("连接失败：TLS 握手被拒绝：证书指纹与固定值不符（got ")
                                           + second->fingerprint.left(12)))
        << e.what();

    // onObserved may refuse the server before any request byte is sent.
    const auto refused = [&] {
        try {
            request(url, QStringLiteral("GET"), {}, std::nullopt, 10, std::nullopt,
                    [](const QString&) { throw NWClientError::cancelled(); });
        } catch (const NWClientError& e) {
            // The callback's exception must come out with its kind intact, not turned into
            // connectFailed as the pin mismatch above is.
            return e.kind() == NWClientError::Kind::cancelled;
        }
        return false;
    }();
    EXPECT_TRUE(refused);
}

TEST_F(OpenSslServers, SendsTheServerNameOnlyForHostNames)
{
    // This server holds two certificates and presents the second when the client names a host in
    // the handshake, so the observed fingerprint shows whether a name was sent. TLS server names
    // cannot be IP literals, hence the first certificate for 127.0.0.1.
    test::OpenSslServer server(*first, dir->path(), QStringLiteral("-WWW"), second);
    const auto seen = [&](const QString& host) {
        QString observed;
        request(QUrl(QStringLiteral("https://%1:%2/hello.txt").arg(host).arg(server.port())), QStringLiteral("GET"), {},
                std::nullopt, 10, std::nullopt, [&](const QString& fp) { observed = fp; });
        return observed;
    };
    EXPECT_EQ(seen(QStringLiteral("localhost")), second->fingerprint);
    EXPECT_EQ(seen(QStringLiteral("127.0.0.1")), first->fingerprint);
}

TEST_F(OpenSslServers, DechunksAndSkipsInterimAnswers)
{
    test::OpenSslServer server(*first, dir->path(), QStringLiteral("-HTTP"));
    const Response r = request(local(server.port(), QStringLiteral("/chunked.http"), QStringLiteral("https")),
                               QStringLiteral("GET"), {}, std::nullopt, 10);
    // Taking the interim head as final would give status 100 here. The body check shows that the
    // chunk sizes and line ends are gone and both pieces are joined.
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hello, chunks");
}

TEST(NodeInboxNW, WritesTheRequestHead)
{
    RawServer server([](int fd, const QByteArray&) { reply(fd, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"); });
    // Calls run one after another, so the last recorded request is the one just sent.
    const auto head = [&](const QUrl& url, const QString& method, const Headers& headers,
                          const std::optional<QByteArray>& body) {
        request(url, method, headers, body, 5);
        return server.requests().last();
    };

    // The escapes must reach the wire untouched: a decoded %3F would start the query too early,
    // and a decoded %20 would split the request line, whose fields are separated by spaces.
    const QByteArray get = head(local(server.port(), QStringLiteral("/v1/a%20b%3Fc?x=1")), QStringLiteral("get"),
                                {{QStringLiteral("Authorization"), QStringLiteral("Bearer t")}}, std::nullopt);
    EXPECT_EQ(get,
              QByteArray("GET /v1/a%20b%3Fc?x=1 HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port())
                         + "\r\nConnection: close\r\nAccept: */*\r\nAuthorization: Bearer t\r\n\r\n"));

    // An empty path must become "/", and a DELETE without a body still declares a length of 0,
    // unlike the HEAD below.
    const QByteArray del = head(local(server.port(), QString()), QStringLiteral("DELETE"), {}, std::nullopt);
    EXPECT_TRUE(del.startsWith("DELETE / HTTP/1.1\r\n"));
    EXPECT_TRUE(del.contains("\r\nContent-Length: 0\r\n"));

    const QByteArray headOnly = head(local(server.port(), QStringLiteral("/")), QStringLiteral("HEAD"), {},
                                     std::nullopt);
    EXPECT_FALSE(headOnly.contains("Content-Length"));

    // The body's own length is sent once, whatever length the caller claimed.
    const QByteArray put = head(local(server.port(), QStringLiteral("/c")), QStringLiteral("PUT"),
                                {{QStringLiteral("content-length"), QStringLiteral("99")},
                                 {QStringLiteral("X-Cover-File-Name"), QStringLiteral("封面 1.jpg")}},
                                QByteArray("12345"));
    // Leaving out the first letter makes the count match both "content-length" and
    // "Content-Length", so a forwarded caller header beside the real one would give 2.
    EXPECT_EQ(put.count("ontent-"), 1);
    EXPECT_TRUE(put.contains("\r\nContent-Length: 5\r\n"));
    EXPECT_TRUE(put.contains(QStringLiteral("X-Cover-File-Name: 封面 1.jpg\r\n").toUtf8()));
    EXPECT_TRUE(put.endsWith("\r\n\r\n12345"));
}

TEST(NodeInboxNW, BracketsIPv6LiteralsInTheHostLine)
{
    RawServer server([](int fd, const QByteArray&) { reply(fd, "HTTP/1.1 204 No Content\r\n\r\n"); }, true);
    const QUrl url(QStringLiteral("http://[::1]:%1/x").arg(server.port()));
    EXPECT_EQ(request(url, QStringLiteral("GET"), {}, std::nullopt, 5).status, 204);
    // QUrl::host() returns the address without brackets, so they have to be put back. Otherwise
    // the colon before the port could not be told from those inside the address.
    EXPECT_TRUE(
        server.requests().last().contains(QByteArray("\r\nHost: [::1]:" + QByteArray::number(server.port()) + "\r\n")));
}

TEST(NodeInboxNW, RefusesBadRequestsBeforeConnecting)
{
    RawServer server([](int fd, const QByteArray&) { reply(fd, "HTTP/1.1 200 OK\r\n\r\n"); });
    const QUrl url = local(server.port(), QStringLiteral("/"));
    // A line break in a value or name would start another header line, so CR LF, a lone LF and NUL
    // are all refused, as is a space in a name. The last two rows have no usable target: one lacks
    // a host, the other has port 0.
    const struct {
        QUrl url;
        Headers headers;
        NWClientError::Kind kind;
    } cases[] = {
        {url,
         {{QStringLiteral("X-Cover-File-Name"), QStringLiteral("a.jpg\r\nX-Evil: 1")}},
         NWClientError::Kind::invalidHeader},
        {url, {{QStringLiteral("X-Name"), QStringLiteral("a\nb")}}, NWClientError::Kind::invalidHeader},
        {url, {{QStringLiteral("X-Name"), QStringLiteral("a") + QChar(0)}}, NWClientError::Kind::invalidHeader},
        {url, {{QStringLiteral("X-Evil\r\nHost"), QStringLiteral("a")}}, NWClientError::Kind::invalidHeader},
        {url, {{QStringLiteral("Bad Name"), QStringLiteral("a")}}, NWClientError::Kind::invalidHeader},
        {QUrl(QStringLiteral("/no/host")), {}, NWClientError::Kind::badURL},
        {QUrl(QStringLiteral("http://127.0.0.1:0/")), {}, NWClientError::Kind::badURL},
    };
    for (const auto& c : cases) {
        const auto e = failureOf([&] { request(c.url, QStringLiteral("PUT"), c.headers, QByteArray("x"), 5); });
        EXPECT_EQ(e.kind(), c.kind) << c.url.toString().toStdString();
    }
    // The header cases point at this live server, so checking them only after connecting would
    // raise this count.
    EXPECT_EQ(server.connections(), 0);
}

TEST(NodeInboxNW, EndsEachExchangeByItsFramingOrItsDeadline)
{
    // An empty failure means the call must succeed; in failing rows the body stays empty. A close
    // before the first byte counts as a timeout, even though the ten-second limit is far off.
    const struct {
        const char* name;
        RawServer::Handler handler;
        double timeout;
        std::optional<NWClientError::Kind> failure;
        QByteArray body;
    } cases[] = {
        {"declared length, server keeps the connection",
         [](int fd, const QByteArray&) {
             reply(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
             holdOpen(fd);
         },
         10, std::nullopt, "ok"},
        {"chunked, server keeps the connection",
         [](int fd, const QByteArray&) {
             reply(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n");
             holdOpen(fd);
         },
         10, std::nullopt, "ok"},
        {"no length, ends at the close",
         [](int fd, const QByteArray&) { reply(fd, "HTTP/1.1 200 OK\r\n\r\nto the end"); }, 10, std::nullopt,
         "to the end"},
        {"closed without a byte", [](int, const QByteArray&) {}, 10, NWClientError::Kind::timeout, {}},
        // The answer stands with what came; the response marks it cut (ResponseParser's test).
        {"closed mid-body",
         [](int fd, const QByteArray&) { reply(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"ok\""); }, 10,
         std::nullopt, "{\"ok\""},
        {"garbage status line",
         [](int fd, const QByteArray&) {
             // The blank line completes the head, so the parse error must come at once, without
             // waiting for the close or the deadline.
             reply(fd, "SSH-2.0-OpenSSH\r\n\r\n");
             holdOpen(fd);
         },
         10,
         NWClientError::Kind::httpParse,
         {}},
        {"truncated head, then silence",
         [](int fd, const QByteArray&) {
             // The head stops inside a header name and the socket stays open, so only the
             // half-second deadline can end this exchange.
             reply(fd, "HTTP/1.1 200 OK\r\nContent-");
             holdOpen(fd);
         },
         0.5,
         NWClientError::Kind::timeout,
         {}},
        {"slow answer", [](int fd, const QByteArray&) { holdOpen(fd); }, 0.5, NWClientError::Kind::timeout, {}},
    };
    for (const auto& c : cases) {
        RawServer server(c.handler);
        QElapsedTimer clock;
        clock.start();
        std::optional<NWClientError::Kind> failure;
        QByteArray body;
        try {
            body = request(local(server.port(), QStringLiteral("/")), QStringLiteral("GET"), {}, std::nullopt,
                           c.timeout)
                       .body;
        } catch (const NWClientError& e) {
            failure = e.kind();
        }
        EXPECT_EQ(failure, c.failure) << c.name;
        EXPECT_EQ(body, c.body) << c.name;
        // The bound lies below both holdOpen's four seconds and the ten-second timeout. A client
        // that ignored the framing and waited for the close would therefore fail here despite a
        // correct body.
        EXPECT_LT(clock.elapsed(), 3000) << c.name;
    }
}

TEST(NodeInboxNW, APinOverPlainHttpNeverMatches)
{
    RawServer server([](int fd, const QByteArray&) { reply(fd, "HTTP/1.1 200 OK\r\n\r\n"); });
    const auto e = failureOf([&] {
        request(local(server.port(), QStringLiteral("/")), QStringLiteral("GET"), {}, std::nullopt, 5,
                QStringLiteral("ABCDEF0123456789"));
    });
    EXPECT_EQ(e.kind(), NWClientError::Kind::tlsPinMismatch);
    // Plain HTTP has no certificate, so the observed side reads nil. The pin is shown in lower
    // case and cut to twelve characters: ABCDEF0123456789 becomes abcdef012345.
    EXPECT_EQ(e.description(), QStringLiteral("节点证书指纹校验失败（got nil… want abcdef012345…）"));
    // The connection itself may still be made, so either no record or an empty one is accepted.
    EXPECT_TRUE(server.requests().isEmpty() || server.requests().last().isEmpty()) << "no request byte was sent";
}

TEST(NodeInboxNW, RefusedConnectionAndCancellation)
{
    // The inner block ends the server's life before the port is used, leaving a number on which
    // nothing should be listening.
    quint16 closedPort;
    {
        RawServer gone([](int, const QByteArray&) {});
        closedPort = gone.port();
    }
    EXPECT_EQ(failureOf([&] {
                  request(local(closedPort, QStringLiteral("/")), QStringLiteral("GET"), {}, std::nullopt, 5);
              }).kind(),
              NWClientError::Kind::connectFailed);

    // A plain HTTP server behind an "https" URL fails the handshake, told in readable Chinese.
    RawServer plain([](int fd, const QByteArray&) { reply(fd, "HTTP/1.1 400 Bad Request\r\n\r\n"); });
    const NWClientError handshake = failureOf([&] {
        request(local(plain.port(), QStringLiteral("/"), QStringLiteral("https")), QStringLiteral("GET"), {},
                std::nullopt, 5);
    });
    EXPECT_EQ(handshake.kind(), NWClientError::Kind::connectFailed);
    EXPECT_TRUE(handshake.description().startsWith(QStringLiteral("连接失败：TLS 握手失败："))) << handshake.what();

    // This server never answers and the timeout is 30 seconds, so finishing within two seconds
    // shows that the token, cancelled after about 200 ms, ended the wait. It surfaces as
    // Cancelled.
    RawServer silent([](int fd, const QByteArray&) { holdOpen(fd); });
    CancelToken token;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        token.cancel();
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(request(local(silent.port(), QStringLiteral("/")), QStringLiteral("GET"), {}, std::nullopt, 30,
                         std::nullopt, {}, &token),
                 Cancelled);
    EXPECT_LT(clock.elapsed(), 2000);
    // The thread refers to the local token, and destroying a joinable std::thread terminates the
    // process. The EXPECT macros do not return early, so this line is reached even when they fail.
    canceller.join();
}

// QCoro::waitFor never returns from a task that throws, so the awaiting side catches.
QCoro::Task<QString> awaitRequest(quint16 port, Headers headers)
{
    // Copies are captured because the lambda runs on a pool thread.
    auto work = [port, headers] {
        return request(local(port, QStringLiteral("/")), QStringLiteral("GET"), headers, std::nullopt, 5).body;
    };
    try {
        // An exception from the worker is rethrown at this co_await, and the handler below matches
        // only if its type survived the change of thread.
        const QByteArray body = co_await runOnPool(QThreadPool::globalInstance(), work);
        co_return QString::fromLatin1(body);
    } catch (const NWClientError& e) {
        co_return e.description();
    }
}

TEST(NodeInboxNW, AwaitedOnAWorkerThreadKeepsTheErrorType)
{
    RawServer server([](int fd, const QByteArray&) { reply(fd, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"); });
    EXPECT_EQ(QCoro::waitFor(awaitRequest(server.port(), {})), "abc");
    // The error comes back as the task's string result, so comparing the text also proves that the
    // NWClientError handler ran.
    EXPECT_EQ(QCoro::waitFor(awaitRequest(server.port(), {{"Bad Name", "x"}})),
              "请求头含有换行、空字符或非法名称，已拒绝发送：Bad Name");
}
