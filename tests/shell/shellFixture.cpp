/*
 * Sets up what the shell tests share and gives them tasks and a scripted update site. The
 * constructor fills one update environment, with the update site on the fixture's server and the
 * work directories under the fixture's own directory, and hands it to the fixture whole. A test
 * that wants an update on offer calls serveUpdate before the code under test asks for the
 * manifest, then reads manifestRequests to see how often it was fetched.
 */
#include "shellFixture.h"

#include "peer/peerReply.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>

namespace quillmer::test {

namespace {
// Has to begin with the "/site" that the constructor puts in siteRoot. Serving and counting share
// this constant, so the count covers the path that was scripted.
constexpr const char* manifestPath = "/site/downloads/linux-version.json";
}

ShellTest::ShellTest()
{
    UpdateEnvironment update;
    update.siteRoot = QUrl(fixture.server.baseUrl() + QStringLiteral("/site"));
    update.localVersion = QStringLiteral("2.0.9");
    update.localBuild = 118;
    update.cacheHome = fixture.dir.filePath(QStringLiteral("cache"));
    update.stateHome = fixture.dir.filePath(QStringLiteral("state"));
    update.tempDir = fixture.dir.filePath(QStringLiteral("tmp"));
    update.appDir = fixture.dir.filePath(QStringLiteral("opt/quillmer"));
    update.executableName = QStringLiteral("quillmer");
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Added to a copy of the default configuration, so the process-wide default stays unchanged.
    tls.addCaCertificate(fixture.server.identity().certificate());
    update.tls = tls;
    update.quit = [] {};
    fixture.update = update;
}

ShellTest::~ShellTest() = default;

SyncTask ShellTest::task(SyncTaskStatus status, double speedBps, bool paused)
{
    SyncTask t;
    t.id = QUuid::createUuid();
    t.folderId = QUuid::createUuid();
    // The id makes each path distinct, although all tasks share one file name.
    t.localPath = QStringLiteral("/media/clip-") + t.id.toString(QUuid::WithoutBraces) + QStringLiteral(".mp4");
    t.fileName = QStringLiteral("clip.mp4");
    t.status = status;
    t.speedBps = speedBps;
    t.paused = paused;
    return t;
}

void ShellTest::serveUpdate(const QString& notes)
{
    // 2.1.0 is above the constructor's local version 2.0.9, so the manifest counts as newer.
    const QJsonObject manifest{{QStringLiteral("version"), QStringLiteral("2.1.0")},
                               {QStringLiteral("notes"), notes},
                               {QStringLiteral("dmg_url"), QStringLiteral("/img/quillmer-2.1.0.tar.gz")},
                               {QStringLiteral("sha256"), QString(64, u'a')}};
    fixture.server.script(
        "GET", manifestPath,
        peer::PeerReply::text(200, "application/json", QJsonDocument(manifest).toJson(QJsonDocument::Compact)), -1);
}

int ShellTest::manifestRequests() const
{
    return int(fixture.server.requests("GET", manifestPath).size());
}

} // namespace quillmer::test
