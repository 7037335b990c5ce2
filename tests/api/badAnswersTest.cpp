#include "simulatorFixture.h"

#include "base/transportError.h"

#include <QTcpServer>
#include <QTimer>

using namespace quillmer;
using namespace quillmer::test;
using namespace std::chrono_literals;
using Kind = TransportError::Kind;

namespace {

class BadAnswers : public SimulatorTest {
protected:
    // The kind of transport failure a request ends with; none when it gets an answer.
    template <class T>
    std::optional<Kind> transportFailureOf(QCoro::Task<T> task)
    {
        try {
            test::await(std::move(task));
        } catch (const TransportError& e) {
            return e.kind();
        } catch (const MacSyncAPIError&) {
        }
        return std::nullopt;
    }

    std::optional<Kind> transportFailure() { return transportFailureOf(api->syncProfile(token)); }
};

} // namespace

TEST_F(BadAnswers, UnreadableBodiesFailWithTheParseText)
{
    const QByteArray html = "<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1>" + QByteArray(400, ' ')
        + "</body></html>";
    const QByteArray cutText = "{\"message\":" + QByteArray(227, 'a') + "中文}";
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString text;
    };
    const Case cases[] = {
        {"502 html", 502, html, QStringLiteral("响应解析失败：") + QString::fromLatin1(html.left(240))},
        {"empty 200", 200, {}, QStringLiteral("响应解析失败：")},
        {"cut inside a character", 200, cutText, QStringLiteral("响应解析失败：<binary>")},
        {"array", 200, "[]", QStringLiteral("响应解析失败：[]")},
        {"wrong member type", 200, R"({"ok":"true","message":"维护中"})", QStringLiteral("维护中")},
        {"profile missing its account", 200, R"({"sync_profile":{"upload":{"incoming_rel_path":"x"}}})",
         QStringLiteral("响应解析失败：{\"sync_profile\":{\"upload\":{\"incoming_rel_path\":\"x\"}}}")},
    };
    for (const Case& c : cases) {
        script("GET", "/v1/mac-sync/sync-profile", c.status, c.body);
        EXPECT_EQ(failure(api->syncProfile(token)), c.text) << c.name;
    }
    server.script("POST", "/v1/mac-sync/login", peer::PeerReply::text(502, "text/html", html));
    EXPECT_EQ(failure(api->login(QStringLiteral("demo"), QStringLiteral("demo-pass"), {}, {})),
              QStringLiteral("响应解析失败：") + QString::fromLatin1(html.left(240)));
}

TEST_F(BadAnswers, BrokenTransportsAreNeverTakenForAnswers)
{
    // Cut in the middle of the body.
    server.script("GET", "/v1/mac-sync/sync-profile",
                  peer::PeerReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n{\"ok\":true,"));
    EXPECT_EQ(transportFailure(), Kind::connectionLost);

    // Closed without a word, and bytes that are not HTTP at all. The network library sends a
    // request again a few times when a connection closes before answering, so each fault
    // stands until cleared.
    server.script("GET", "/v1/mac-sync/sync-profile", peer::PeerReply::rawBytes({}), -1);
    EXPECT_TRUE(transportFailure().has_value());
    server.clearScripts();
    server.script("GET", "/v1/mac-sync/sync-profile", peer::PeerReply::rawBytes("SSH-2.0-OpenSSH\r\n"), -1);
    EXPECT_TRUE(transportFailure().has_value());
    server.clearScripts();

    // No data for longer than the time-out.
    api->setTimeout(300ms);
    server.script("GET", "/v1/mac-sync/sync-profile", peer::PeerReply::json(200, {}).withDelay(1500ms));
    EXPECT_EQ(transportFailure(), Kind::timedOut);
    api->setTimeout(60s);

    // A certificate the client does not trust (a fresh client: no connection to reuse).
    api = std::make_unique<MacSyncAPI>(server.baseUrl());
    EXPECT_EQ(transportFailure(), Kind::tls);
    EXPECT_EQ(failure(api->syncProfile(token)), TransportError(Kind::tls).description());
}

TEST_F(BadAnswers, RefusedConnectionsReportThatTheServerIsUnreachable)
{
    // A port that was just free: nothing listens there.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    api->setBaseURLString(QStringLiteral("https://127.0.0.1:%1").arg(port));
    EXPECT_EQ(transportFailure(), Kind::cannotConnect);
    EXPECT_EQ(failure(api->login({}, {}, {}, {})), QStringLiteral("未能连接到服务器。"));
}

TEST_F(BadAnswers, HeaderValuesCannotSmuggleHeadersOfTheirOwn)
{
    EXPECT_EQ(transportFailureOf(api->syncProfile(token + QStringLiteral("\r\nX-Admin: 1"))), Kind::other);
    EXPECT_EQ(
        transportFailureOf(api->replaceCoverOnCenter(token, QStringLiteral("ab\ncd"), QStringLiteral("a.jpg"), "x")),
        Kind::other);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(BadAnswers, ClientGoingAwayCancelsRequestsUnderWay)
{
    server.script("GET", "/v1/mac-sync/sync-profile", peer::PeerReply::json(200, {}).withDelay(2000ms));
    QTimer::singleShot(100ms, [this] { api.reset(); });
    EXPECT_EQ(transportFailureOf(api->syncProfile(token)), Kind::cancelled);
}

TEST_F(BadAnswers, RedirectsStayOnTheRequestsHost)
{
    // Another server on loopback under another host name: a redirect there would hand it the
    // bearer token.
    peer::PeerServer other;
    other.setIdentity(server.identity());
    const quint16 otherPort = other.listen();
    const quint16 plainPort = server.listenPlain();
    auto redirectTo = [](const QString& location) {
        peer::PeerReply reply = peer::PeerReply::text(302, "text/plain", {});
        reply.headers.append({"Location", location.toUtf8()});
        return reply;
    };
    const QByteArray path = "/v1/mac-sync/sync-profile";

    // On the same host the redirect is followed, token and all; a relative address counts as
    // the same host.
    server.script("GET", path, redirectTo(QString::fromUtf8(path) + QStringLiteral("?moved=1")));
    EXPECT_EQ(run(api->syncProfile(token)), peer::ControlPlane::demoAccount().profile);
    EXPECT_EQ(server.requests().last().target, path + "?moved=1");
    EXPECT_EQ(server.requests().last().bearerToken(), token.toUtf8());

    const QString elsewhere[] = {
        QStringLiteral("https://localhost:%1").arg(otherPort) + QString::fromUtf8(path),
        QStringLiteral("http://127.0.0.1:%1").arg(plainPort) + QString::fromUtf8(path),
    };
    for (const QString& location : elsewhere) {
        server.script("GET", path, redirectTo(location));
        EXPECT_EQ(transportFailure(), Kind::other) << location.toStdString();
    }
    EXPECT_TRUE(other.requests().isEmpty());
    for (const peer::PeerRequest& r : server.requests())
        EXPECT_TRUE(r.tls) << "a request went out in plain http";
    other.stop();
}
