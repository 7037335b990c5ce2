/*
 * Feeds manifests from the fixture's server to the update check and compares the kind, message and
 * offer that come back. A test prepares the reply first and then calls check(), which judges it
 * against the running client described by the environment. The failure tables run several cases on
 * one server, so they clear its scripts before each case. An offer is dereferenced only once the
 * kind is known to be available.
 */
#include "updateSiteFixture.h"

namespace quillmer::test {
namespace {

using AppUpdateService::CheckResult;
using Kind = CheckResult::Kind;

class UpdateCheck : public UpdateSiteTest {};

// Leaves the build key out when there is no value, which is a different case from a build of 0 in
// the JSON.
QJsonObject manifest(const char* version, std::optional<qint64> build)
{
    QJsonObject m{{QStringLiteral("version"), QString::fromUtf8(version)},
                  {QStringLiteral("dmg_url"), QStringLiteral("quillmer-x.tar.gz")}};
    if (build)
        m.insert(QStringLiteral("build"), *build);
    return m;
}

// The running client is 2.0.9, build 118.
TEST_F(UpdateCheck, ABuildNumberDecidesWhenItDiffersElseTheVersion)
{
    struct Case {
        const char* version;
        std::optional<qint64> build;
        Kind expected;
    };
    // Where the versions decide, their parts count as numbers: 2.0.10 is above 2.0.9 because 10
    // exceeds 9, though as plain text it would sort below.
    const Case cases[] = {
        {"1.0", 120, Kind::available}, // newer build, whatever the version says
        {"9.9", 117, Kind::upToDate}, // older build, even with a higher version
        {"2.1.0", 118, Kind::available}, // same build: the versions decide
        {"2.0.9", 118, Kind::upToDate},
        {"2.1.0", 0, Kind::available}, // no real build: the versions decide
        {"2.0.8", std::nullopt, Kind::upToDate},
        {"2.0.10", std::nullopt, Kind::available},
    };
    for (const Case& c : cases) {
        serveManifest(manifest(c.version, c.build));
        const CheckResult result = check();
        EXPECT_EQ(result.kind, c.expected) << c.version << " build " << c.build.value_or(-1);
        if (result.kind == Kind::available) {
            // A bare file name in the manifest is looked up in the site's downloads folder.
            EXPECT_EQ(result.update->dmgURL.toString(),
                      server.baseUrl() + QStringLiteral("/site/downloads/quillmer-x.tar.gz"));
            EXPECT_EQ(result.update->manifest.version, QString::fromUtf8(c.version));
        }
    }
    const auto requests = server.requests("GET", manifestPath);
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_TRUE(requests.first().header("Cache-Control").value_or(QByteArray()).contains("no-cache"));
}

TEST_F(UpdateCheck, ARunningClientWithoutABuildIsOfferedAnyRealBuild)
{
    environment.localBuild = 0;
    // Version 1.0 is below the running 2.0.9, so only build 1 against 0 can bring about this
    // offer.
    serveManifest(manifest("1.0", 1));
    EXPECT_EQ(check().kind, Kind::available);
}

TEST_F(UpdateCheck, EveryFailureBecomesUnreachableWithAMessage)
{
    struct Case {
        const char* what;
        std::function<void()> serve;
        // Empty where the wording is left open; any non-empty message then passes.
        QString message;
    };
    // A build given as text spoils the whole manifest: were it ignored, version 3 would be
    // offered. The ftp case carries a digest to show that a digest makes up for plain http but not
    // for another scheme.
    const Case cases[] = {
        {"404", [&] { server.script("GET", manifestPath, peer::PeerReply::text(404, "text/plain", "no")); },
         QStringLiteral("版本检查失败（HTTP 404）")},
        {"build as text", [&] { serveManifestBytes(R"({"version":"3","dmg_url":"x","build":"120"})"); }, {}},
        {"not JSON", [&] { serveManifestBytes("<html>"); }, {}},
        {"bad address", [&] { serveManifestBytes(R"({"version":"3","dmg_url":"https://"})"); },
         QStringLiteral("版本清单中的下载地址无效")},
        {"plain http without digest",
         [&] { serveManifestBytes(R"({"version":"3","dmg_url":"http://127.0.0.1/x.tar.gz"})"); },
         QStringLiteral("更新包地址不安全（只接受 https，或带 sha256 校验的 http）：http://127.0.0.1/x.tar.gz")},
        {"another scheme",
         [&] { serveManifestBytes(R"({"version":"3","dmg_url":"ftp://127.0.0.1/x.tar.gz","sha256":"ab"})"); },
         QStringLiteral("更新包地址不安全（只接受 https，或带 sha256 校验的 http）：ftp://127.0.0.1/x.tar.gz")},
    };
    for (const Case& c : cases) {
        server.clearScripts();
        c.serve();
        const CheckResult result = check();
        EXPECT_EQ(result.kind, Kind::unreachable) << c.what;
        if (!c.message.isEmpty())
            EXPECT_EQ(result.message, c.message) << c.what;
        else
            EXPECT_FALSE(result.message.isEmpty()) << c.what;
    }
}

// A hostile site cannot make the client hold more than the manifest limit, whether it announces
// the length or streams without one.
TEST_F(UpdateCheck, RefusesAManifestAboveItsLimit)
{
    // The padding alone is as long as the limit, so the JSON around it takes the body over.
    const QByteArray padding(AppUpdateService::maxManifestBytes, ' ');
    const QByteArray oversized = R"({"version":"3","dmg_url":"x","notes":")" + padding + R"("})";
    peer::PeerReply endless = peer::PeerReply::rawBytes("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"notes\":\"");
    // Forty pieces of 64 KiB make 2.5 MiB, past the 1 MB limit. The JSON text is never closed, so
    // the expected message also shows that the limit is reported and not a parse error.
    for (int i = 0; i < 40; ++i)
        endless.trickle.append({std::chrono::milliseconds(1), QByteArray(64 * 1024, 'x')});
    const std::pair<const char*, peer::PeerReply> cases[] = {
        {"announced", peer::PeerReply::text(200, "application/json", oversized)},
        {"no length", endless},
    };
    for (const auto& [what, reply] : cases) {
        server.clearScripts();
        server.script("GET", manifestPath, reply);
        const CheckResult result = check();
        EXPECT_EQ(result.kind, Kind::unreachable) << what;
        EXPECT_EQ(result.message, QStringLiteral("版本清单超过 1 MB 上限")) << what;
    }
}

TEST_F(UpdateCheck, ASiteThatDoesNotAnswerIsUnreachable)
{
    // The manifest is a good one, so only the stopped server can account for the failure.
    serveManifestBytes(R"({"version":"3","dmg_url":"x"})");
    const QString root = environment.siteRoot.toString();
    server.stop();
    const CheckResult result = check();
    EXPECT_EQ(result.kind, Kind::unreachable);
    EXPECT_EQ(result.message, QStringLiteral("未能连接到服务器。")) << root.toStdString();
}

TEST_F(UpdateCheck, APlainHttpImageWithADigestIsOffered)
{
    serveManifestBytes(R"({"version":"3","dmg_url":"http://127.0.0.1:1/x.tar.gz","sha256":"AB"})");
    const CheckResult result = check();
    ASSERT_EQ(result.kind, Kind::available);
    // The digest comes back in the case the manifest gave it.
    EXPECT_EQ(result.update->expectedSha256(), QStringLiteral("AB"));
}

} // namespace
} // namespace quillmer::test
