/*
 * Runs curl against a PeerServer and checks both ends: curl's output and exit code, and the
 * requests the server recorded. SetUp starts listening, saves the server's own certificate as a CA
 * file and adds an echo route, so a test begins with a working HTTPS peer. The tests then add
 * scripted replies, a plain HTTP port or a new certificate to that server.
 */
#include "peer/peerServer.h"
#include "peer/curlRun.h"

#include "support/tempDir.h"

#include <QFile>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace quillmer::peer;
using namespace std::chrono_literals;

namespace {

class PeerServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.listen();
        // The certificate is self-signed, so it is its own issuer and curl can verify the server
        // with it as the CA.
        caFile = dir.write(QStringLiteral("ca.pem"), server.identity().certificatePem());
        server.route("POST", QStringLiteral("/v1/echo/{name}"), [](const PeerRequest& r) {
            return PeerReply::json(200,
                                   {{QStringLiteral("name"), r.params.value(QStringLiteral("name"))},
                                    {QStringLiteral("size"), r.bodySize}});
        });
    }

    CurlResult curl(QStringList args)
    {
        // Each prepend goes to the front, so these run backwards: curl receives -sS, --cacert, the
        // CA file and then the test's arguments.
        args.prepend(caFile);
        args.prepend(QStringLiteral("--cacert"));
        args.prepend(QStringLiteral("-sS"));
        return runCurl(args);
    }

    QString url(const QString& path) const { return server.baseUrl() + path; }

    PeerServer server;
    quillmer::test::TempDir dir;
    QString caFile;
};

} // namespace

TEST_F(PeerServerTest, ServesVerifiedHttpsAndRecordsTheRequest)
{
    // The route parameter arrives decoded ("x%20y" becomes "x y") while the recorded path keeps
    // its escapes. The escaped UTF-8 bytes in r come back from queryItem() as one character.
    const CurlResult r = curl({QStringLiteral("-H"), QStringLiteral("X-Trace: a b"), QStringLiteral("--data-binary"),
                               QStringLiteral("hello"), url(QStringLiteral("/v1/echo/x%20y?q=1&r=%E4%B8%AD"))});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(r.out, R"({"name":"x y","size":5})");

    const QList<PeerRequest> seen = server.requests();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/v1/echo/x%20y");
    EXPECT_EQ(seen[0].queryItem(QStringLiteral("r")), QStringLiteral("中"));
    EXPECT_EQ(seen[0].header("x-trace"), QByteArray("a b"));
    EXPECT_EQ(seen[0].body, "hello");
    EXPECT_TRUE(seen[0].tls);
    // SHA-256 gives 32 bytes, written as two hex digits each.
    EXPECT_EQ(server.identity().sha256Fingerprint().size(), 64);
}

TEST_F(PeerServerTest, KeepsConnectionsAliveAndReadsChunkedBodies)
{
    const QString file = dir.write(QStringLiteral("body.bin"), QByteArray(100000, 'z'));
    // Both URLs go to a single curl process, which can reuse its connection for the second.
    // Separate curl() calls would open one each, and acceptedConnections() could not show
    // keep-alive.
    const CurlResult r = curl({QStringLiteral("-H"), QStringLiteral("Transfer-Encoding: chunked"),
                               QStringLiteral("--data-binary"), QLatin1Char('@') + file,
                               url(QStringLiteral("/v1/echo/a")), url(QStringLiteral("/v1/echo/b"))});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(r.out, R"({"name":"a","size":100000}{"name":"b","size":100000})");
    EXPECT_EQ(server.acceptedConnections(), 1);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].body, QByteArray(100000, 'z'));
}

TEST_F(PeerServerTest, ScriptedRepliesComeFirstThenTheRoute)
{
    // The count of 2 covers the first two requests; the third falls through to the echo route,
    // hence 503, 503, 200 below.
    server.script("POST", "/v1/echo/a", PeerReply::text(503, "text/html", "<html>busy</html>"), 2);
    // Ten bytes are promised and five ("short") are sent, which curl reports as exit code 18.
    server.script("POST", "/v1/echo/b", PeerReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort"));
    server.script("POST", "/v1/echo/c", PeerReply::json(200, {}).withDelay(300ms).withHeader("X-Peer", "slow"));

    const QString code = QStringLiteral("%{http_code}\n");
    const QString a = url(QStringLiteral("/v1/echo/a"));
    const QString devNull = QStringLiteral("/dev/null");
    // curl pairs each -o with one URL, so it is repeated for the three transfers. The -w text is
    // printed after each transfer, giving three status lines on standard output.
    const CurlResult statuses = curl({QStringLiteral("-w"), code, QStringLiteral("-d"), QStringLiteral("x"),
                                      QStringLiteral("-o"), devNull, a, QStringLiteral("-o"), devNull, a,
                                      QStringLiteral("-o"), devNull, a});
    EXPECT_EQ(statuses.out, "503\n503\n200\n");

    const CurlResult cut = curl({QStringLiteral("-d"), QStringLiteral("x"), url(QStringLiteral("/v1/echo/b"))});
    EXPECT_EQ(cut.exitCode, 18) << "a reply shorter than its Content-Length is a partial transfer";

    // The headers go to standard output, the body is dropped, and the -w time follows the blank
    // line that ends the headers. The text after the last newline is therefore the time alone.
    const CurlResult slow = curl({QStringLiteral("-d"), QStringLiteral("x"), QStringLiteral("-w"),
                                  QStringLiteral("%{time_total}"), QStringLiteral("-D"), QStringLiteral("-"),
                                  QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                  url(QStringLiteral("/v1/echo/c"))});
    EXPECT_TRUE(slow.out.contains("X-Peer: slow\r\n"));
    // The scripted delay is 0.3 seconds; the bound leaves 10 ms for timer rounding.
    EXPECT_GE(slow.out.mid(slow.out.lastIndexOf('\n') + 1).toDouble(), 0.29);

    EXPECT_EQ(server.requests("POST", "/v1/echo/a").size(), 3);
}

TEST_F(PeerServerTest, ClientsThatDoNotTrustTheCertificateAreRefused)
{
    // Without --cacert curl cannot verify the certificate and exits with 60 during the handshake,
    // before it sends a request, so nothing is recorded.
    const CurlResult r = runCurl({QStringLiteral("-sS"), url(QStringLiteral("/v1/echo/a"))});
    EXPECT_EQ(r.exitCode, 60);
    EXPECT_TRUE(server.requests().isEmpty());

    const quint16 plain = server.listenPlain();
    const CurlResult p = runCurl({QStringLiteral("-sS"), QStringLiteral("-d"), QStringLiteral("x"),
                                  QStringLiteral("http://127.0.0.1:%1/v1/echo/p").arg(plain)});
    // The plain port answers through the same echo route. Its request is the first one recorded,
    // so it is found at index 0.
    EXPECT_EQ(p.out, R"({"name":"p","size":1})");
    EXPECT_FALSE(server.requests().value(0).tls);
}

TEST_F(PeerServerTest, NewConnectionsGetTheSwappedCertificate)
{
    // This is a copy, so it still holds the old certificate after setIdentity().
    const TlsIdentity before = server.identity();
    server.setIdentity(TlsIdentity::generate());
    ASSERT_NE(server.identity().sha256Fingerprint(), before.sha256Fingerprint());

    // The CA file still holds the certificate from SetUp, so verification against the new one must
    // fail.
    EXPECT_EQ(curl({QStringLiteral("-d"), QStringLiteral("x"), url(QStringLiteral("/v1/echo/a"))}).exitCode, 60);
    const QString newCa = dir.write(QStringLiteral("new.pem"), server.identity().certificatePem());
    const CurlResult r = runCurl({QStringLiteral("-sS"), QStringLiteral("--cacert"), newCa, QStringLiteral("-d"),
                                  QStringLiteral("x"), url(QStringLiteral("/v1/echo/a"))});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(server.waitForRequests(1, 1000ms));
}
