/*
 * Takes the update prompts through quiet, interactive and launch checks and on to download and
 * installation, with a recording host in place of windows and dialogs. A test scripts the manifest
 * and perhaps an image, runs a check, and then compares what the host was told, the state of the
 * prompts and the busy texts collected from their change signal. A check leaves its offer in the
 * prompts and a download started directly takes it from there, so the check has to come first. The
 * tasks need a running event loop, which await or waitUntil provides.
 */
#include "fakeInstall.h"
#include "updateSiteFixture.h"

#include "support/testData.h"
#include "system/updatePromptHost.h"
#include "system/updatePrompts.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>

namespace quillmer::test {
namespace {

// Records what it is told and never waits for a user. The parts of a call are joined with a bar,
// so one string comparison covers both their wording and their order.
struct RecordingHost : UpdatePromptHost {
    void activateMainWindow() override { ++activations; }
    void presentSystemAlert(const QString& title, const QString& message) override
    {
        alerts.append(title + u'|' + message);
    }
    QCoro::Task<bool> confirmUpdate(const QString& title, const QString& message, const QString& accept,
                                    const QString& later) override
    {
        // The arguments are references, read before the coroutine could suspend; a co_await placed
        // ahead of this line could leave them dangling.
        offers.append(title + u'|' + message + u'|' + accept + u'|' + later);
        co_return acceptOffer;
    }
    void reportError(const QString& message) override { errors.append(message); }

    int activations = 0;
    QStringList alerts;
    QStringList offers;
    QStringList errors;
    // By default an offer is put off until later, so a test that wants the installation has to set
    // this.
    bool acceptOffer = false;
};

class UpdatePromptsTest : public UpdateSiteTest {
protected:
    void SetUp() override
    {
        UpdateSiteTest::SetUp();
        prompts = std::make_unique<UpdatePrompts>(environment, &host);
        // The lambda uses this fixture, and the connection lasts as long as the prompts object; a
        // test that replaces the object must connect again.
        QObject::connect(prompts.get(), &UpdatePrompts::updateBusyMessageChanged,
                         [this] { busyTexts.append(prompts->updateBusyMessageText()); });
    }

    void TearDown() override
    {
        // The prompts go first, while the fixture they work with is still up.
        prompts.reset();
        UpdateSiteTest::TearDown();
    }

    // Empty bytes publish the manifest alone, for tests that need no image or script its reply
    // themselves. Without a digest the sha256 key is left out. The image address starts with a
    // slash but is still taken below the site's root, hence the /site in the path served. The
    // blanks around the notes are there to be trimmed.
    void offerImage(const QByteArray& bytes, std::optional<QString> sha256)
    {
        QJsonObject m{{QStringLiteral("version"), QStringLiteral("2.1.0")},
                      {QStringLiteral("notes"), QStringLiteral("  更快的上传\n")},
                      {QStringLiteral("dmg_url"), QStringLiteral("/img/quillmer-2.1.0.tar.gz")}};
        if (sha256)
            m.insert(QStringLiteral("sha256"), *sha256);
        serveManifest(m);
        if (!bytes.isEmpty())
            serveImage("/site/img/quillmer-2.1.0.tar.gz", bytes);
    }

    static QString sha256Of(const QByteArray& bytes)
    {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }

    // Runs the event loop until the condition holds or the time is up. The condition is asked once
    // more at the end, so a change made by the last round of events still counts.
    template <class Predicate>
    static bool waitUntil(Predicate done, int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    // Declared before the prompts, which hold a pointer to it, and therefore destroyed after them.
    RecordingHost host;
    std::unique_ptr<UpdatePrompts> prompts;
    QStringList busyTexts;
};

TEST_F(UpdatePromptsTest, TheLaunchCheckRunsOnceAndOnlyRaisesThePrompt)
{
    offerImage({}, std::nullopt);
    prompts->checkForUpdatesOnLaunch();
    // Neither call is awaited, so the second comes while the first check is still under way; the
    // single manifest request below shows that it started nothing.
    prompts->checkForUpdatesOnLaunch();
    ASSERT_TRUE(waitUntil([&] { return prompts->showUpdatePrompt(); }));
    // Events still queued get a turn before the requests are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests("GET", manifestPath).size(), 1);
    ASSERT_TRUE(prompts->hasUpdate());
    EXPECT_EQ(prompts->updateAvailable()->manifest.version, QStringLiteral("2.1.0"));
    EXPECT_TRUE(host.alerts.isEmpty());
    EXPECT_TRUE(host.offers.isEmpty());
    EXPECT_EQ(host.activations, 0);
    EXPECT_FALSE(prompts->updateCheckMessage());
    EXPECT_TRUE(busyTexts.isEmpty());
}

TEST_F(UpdatePromptsTest, AQuietCheckThatFindsNothingOrFailsShowsNothing)
{
    // The same version as the running client and no build, so there is nothing to offer.
    serveManifest(
        {{QStringLiteral("version"), QStringLiteral("2.0.9")}, {QStringLiteral("dmg_url"), QStringLiteral("x")}});
    await(prompts->checkForUpdates(false));
    server.clearScripts();
    server.script("GET", manifestPath, peer::PeerReply::text(500, "text/plain", "down"));
    await(prompts->checkForUpdates(false));
    EXPECT_FALSE(prompts->hasUpdate());
    EXPECT_FALSE(prompts->showUpdatePrompt());
    EXPECT_FALSE(prompts->updateCheckMessage());
    EXPECT_TRUE(host.alerts.isEmpty());
}

TEST_F(UpdatePromptsTest, AnInteractiveCheckReportsEveryOutcome)
{
    // The first offer comes from a quiet check, so the alerts, busy texts and activations below
    // stem from the interactive checks alone.
    offerImage({}, std::nullopt);
    await(prompts->checkForUpdates(false));
    ASSERT_TRUE(prompts->hasUpdate());

    // An unreachable site keeps the earlier offer.
    server.clearScripts();
    server.script("GET", manifestPath, peer::PeerReply::text(404, "text/plain", "no"));
    await(prompts->checkForUpdates(true));
    EXPECT_TRUE(prompts->hasUpdate());
    EXPECT_EQ(prompts->updateCheckMessageText(), QStringLiteral("无法检查更新：版本检查失败（HTTP 404）"));
    EXPECT_EQ(host.alerts, QStringList{QStringLiteral("检查更新|无法检查更新：版本检查失败（HTTP 404）")});
    // One interactive check changes the text twice: set at the start and empty again at the end.
    EXPECT_EQ(busyTexts, (QStringList{QStringLiteral("正在检查更新…"), QString()}));

    // Up to date clears it.
    serveManifest(
        {{QStringLiteral("version"), QStringLiteral("2.0.9")}, {QStringLiteral("dmg_url"), QStringLiteral("x")}});
    await(prompts->checkForUpdates(true));
    EXPECT_FALSE(prompts->hasUpdate());
    EXPECT_EQ(prompts->updateCheckMessageText(), QStringLiteral("已是最新版本（v2.0.9）"));
    EXPECT_EQ(host.alerts.last(), QStringLiteral("检查更新|已是最新版本（v2.0.9）"));
    // One for each of the two interactive checks; the quiet one leaves the window alone.
    EXPECT_EQ(host.activations, 2);
    EXPECT_FALSE(prompts->updateBusyMessage());
}

TEST_F(UpdatePromptsTest, AnOfferAnsweredLaterStaysOnOffer)
{
    offerImage({}, std::nullopt);
    // Set by hand to stand for an alert left from an earlier check, which the new check has to
    // take down.
    prompts->setShowUpdateCheckResultAlert(true);
    await(prompts->checkForUpdates(true));
    EXPECT_FALSE(prompts->showUpdateCheckResultAlert());
    ASSERT_EQ(host.offers.size(), 1);
    EXPECT_EQ(host.offers.first(),
              QStringLiteral("发现新版本|v2.0.9 → v2.1.0\n\n更快的上传\n\n"
                             "将自动下载安装包并替换当前应用，完成后自动重启。|立即更新|稍后"));
    // Putting the offer off keeps the update known but does not raise the launch prompt as well.
    EXPECT_TRUE(prompts->hasUpdate());
    EXPECT_FALSE(prompts->showUpdatePrompt());
    EXPECT_EQ(prompts->updateCheckMessageText(), QStringLiteral("发现新版本 v2.1.0"));
    EXPECT_TRUE(server.requests("GET", "/site/img/quillmer-2.1.0.tar.gz").isEmpty());
}

// Checked, downloaded, verified and installed end to end on a temporary install.
TEST_F(UpdatePromptsTest, InstallsAnAcceptedUpdate)
{
    FakeInstall install(temp.filePath(QStringLiteral("opt")), QStringLiteral("quillmer"), uniqueProcessName());
    environment.appDir = install.appDir;
    environment.executableName = install.executableName;
    environment.exchangeTool = QStringLiteral(QUILLMER_TEST_EXCHANGE_TOOL);
    // SetUp built its prompts before the install paths were set, so they are built anew from the
    // changed environment.
    prompts = std::make_unique<UpdatePrompts>(environment, &host);
    QObject::connect(prompts.get(), &UpdatePrompts::updateBusyMessageChanged,
                     [this] { busyTexts.append(prompts->updateBusyMessageText()); });
    const QString imagePath = temp.filePath(QStringLiteral("image.tar.gz"));
    install.writeImage(imagePath);
    QFile imageFile(imagePath);
    ASSERT_TRUE(imageFile.open(QIODevice::ReadOnly));
    const QByteArray image = imageFile.readAll();
    offerImage(image, sha256Of(image));
    host.acceptOffer = true;

    await(prompts->checkForUpdates(true));
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join(u'\n').toStdString();
    // The client is asked to quit once, after the installation has been handed over.
    EXPECT_EQ(quitCalls, 1);
    EXPECT_FALSE(prompts->updateDownloading());
    EXPECT_FALSE(prompts->updateBusyMessage());
    EXPECT_DOUBLE_EQ(prompts->updateDownloadProgress(), 1.0);
    // Only the first text has a fixed place. How many percentages follow depends on how the
    // transfer is cut up, so the others are merely looked for.
    EXPECT_EQ(busyTexts.first(), QStringLiteral("正在检查更新…"));
    EXPECT_TRUE(busyTexts.contains(QStringLiteral("正在下载 v2.1.0…")));
    EXPECT_TRUE(busyTexts.contains(QStringLiteral("正在下载 v2.1.0… 100%")));
    EXPECT_TRUE(busyTexts.contains(QStringLiteral("准备安装并重启…")));

    // The launch is waited for before the version is read, as the files may still be changing
    // until then.
    EXPECT_EQ(install.waitForLaunch(30), install.appDir + u'/' + install.executableName);
    EXPECT_EQ(install.installedVersion(), QStringLiteral("new"));
}

// A second download (or a check) while one runs returns at once: two downloads of one version
// would write the same cache file together.
TEST_F(UpdatePromptsTest, WhileADownloadRunsNothingElseStarts)
{
    const QByteArray image = randomBytes(1000, 3);
    peer::PeerReply slow = peer::PeerReply::rawBytes(
        "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" + image.left(100));
    // The network library reports progress at most every 100 ms: the pieces come slower.
    slow.trickle = {{std::chrono::milliseconds(300), image.mid(100, 276)},
                    {std::chrono::milliseconds(400), image.mid(376)}};
    // Publishes the manifest only; the slow image reply is scripted on the next line.
    offerImage({}, sha256Of(image));
    server.script("GET", "/site/img/quillmer-2.1.0.tar.gz", slow);
    await(prompts->checkForUpdates(false));
    ASSERT_TRUE(prompts->showUpdatePrompt());

    // The task runs up to its first suspension within the call, so the state can be checked at
    // once without the event loop.
    QCoro::Task<> first = prompts->downloadAndApplyUpdate();
    EXPECT_TRUE(prompts->updateDownloading());
    EXPECT_FALSE(prompts->showUpdatePrompt());
    // Progress above zero proves that the transfer is under way when the second call comes.
    ASSERT_TRUE(waitUntil([&] { return prompts->updateDownloadProgress() > 0; }));
    QCoro::Task<> second = prompts->downloadAndApplyUpdate();
    EXPECT_TRUE(second.isReady());
    // No events are processed between this copy and the comparison, so a difference could only
    // come from the refused check.
    const QStringList before = busyTexts;
    QCoro::Task<> check = prompts->checkForUpdates(true);
    EXPECT_TRUE(check.isReady());
    EXPECT_EQ(busyTexts, before);
    await(std::move(first));

    EXPECT_EQ(server.requests("GET", "/site/img/quillmer-2.1.0.tar.gz").size(), 1);
    // The one manifest request is that of the quiet check at the start.
    EXPECT_EQ(server.requests("GET", manifestPath).size(), 1);
    // 376 of 1000 bytes shows 37, truncated.
    EXPECT_TRUE(busyTexts.contains(QStringLiteral("正在下载 v2.1.0… 37%"))) << busyTexts.join(u',').toStdString();
    // The image was whole and verified; the fixture's install directory does not exist, so the
    // hand-over fails and says so.
    ASSERT_EQ(host.errors.size(), 1);
    // Only the beginning is compared, since the reason that follows is left open.
    EXPECT_TRUE(host.errors.first().startsWith(QStringLiteral("更新失败：无法启动安装：")))
        << host.errors.first().toStdString();
    EXPECT_EQ(quitCalls, 0);
}

TEST_F(UpdatePromptsTest, DownloadFailuresReachTheErrorMessage)
{
    struct Case {
        const char* what;
        std::function<void()> serve;
        QString error;
    };
    const QByteArray image = randomBytes(5000, 4);
    const Case cases[] = {
        {"digest", [&] { offerImage(image, QString(64, u'f')); },
         QStringLiteral("更新失败：更新包校验失败（SHA256 不匹配）")},
        {"404",
         [&] {
             offerImage({}, std::nullopt);
             server.script("GET", "/site/img/quillmer-2.1.0.tar.gz", peer::PeerReply::text(404, "text/plain", "no"));
         },
         QStringLiteral("更新失败：下载失败：HTTP 404")},
    };
    for (const Case& c : cases) {
        // The host is shared by the cases, and each must report exactly one error of its own.
        host.errors.clear();
        c.serve();
        await(prompts->checkForUpdates(false));
        // Called directly, as from the launch prompt, so the host is not asked to confirm.
        await(prompts->downloadAndApplyUpdate());
        EXPECT_EQ(host.errors, QStringList{c.error}) << c.what;
        EXPECT_FALSE(prompts->updateDownloading()) << c.what;
        EXPECT_FALSE(prompts->updateBusyMessage()) << c.what;
        // The offer outlives the failure, so the user can try again without another check.
        EXPECT_TRUE(prompts->hasUpdate()) << c.what;
    }
    EXPECT_EQ(quitCalls, 0);
}

} // namespace
} // namespace quillmer::test
