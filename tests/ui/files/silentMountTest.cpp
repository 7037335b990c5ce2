// Files on a mount that stopped answering (the tests' FUSE mount, held) beside files elsewhere,
// reached directly, through links or as a share mounted inside a folder: what is asked of the
// silent mount holds up nothing asked elsewhere, the user is told within the load patience that
// its files do not answer, and once it answers again they open and show as usual.
#include "app/appFixture.h"
#include "askThumbnail.h"
#include "node/transportNegotiator.h"
#include "platform/mountWork.h"
#include "support/awaitTask.h"
#include "support/screensDir.h"
#include "support/stalledMount.h"
#include "ui/files/backgroundImage.h"
#include "ui/files/builtInMediaPreviewView.h"
#include "ui/files/fileBrowserState.h"
#include "ui/files/localFileBrowserView.h"
#include "ui/files/mediaPreviewController.h"
#include "ui/files/stageMessage.h"
#include "ui/files/videoPlayerPane.h"
#include "ui/kit/filePreviewDialog.h"
#include "ui/kit/mediaPreview.h"
#include "ui/kit/mediaThumbnailLoader.h"
#include "ui/kit/privacySource.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quillmer::test {
namespace {

class SilentMount : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!mount.unavailable().isEmpty())
            GTEST_SKIP() << qPrintable(mount.unavailable());
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(app.dir.filePath(QStringLiteral("local.png"))));
        localImage = app.dir.filePath(QStringLiteral("local.png"));
        localVideo = app.writeFile(QStringLiteral("local.mp4"), 10);
    }
    void TearDown() override
    {
        mount.release();
        // Nothing of it stays silent for the next test.
        EXPECT_TRUE(waitUntil([&] { return !MountWork::knownSilent(mount.point()); }));
    }

    // The mount answers again, and what holds on to it has come back.
    void releaseMount()
    {
        mount.release();
        ASSERT_TRUE(waitUntil([&] { return !MountWork::knownSilent(mount.point()); }));
    }

    // Within the load patience, counted from now.
    static int patienceMs() { return int(VideoPlayerPane::defaultLoadPatience.count()); }

    AppFixture app;
    StalledMount mount{app.dir.filePath(QStringLiteral("stall"))};
    QString localImage;
    QString localVideo;
};

// The text the preview dialog shows for a file: its name, then its facts or that it does not answer.
bool dialogSays(QWidget& parent, const QString& name, const QString& line)
{
    auto* dialog = parent.findChild<FilePreviewDialog*>();
    auto* facts = dialog ? dialog->findChild<QLabel*>(QStringLiteral("previewFacts")) : nullptr;
    return facts && facts->text().startsWith(name + u'\n' + line);
}

TEST_F(SilentMount, AnOpenOnItHoldsUpNoOpenElsewhereAndSaysItDoesNotAnswer)
{
    QStringList viewed;
    MediaPreview::setViewerHandler([&](const QStringList& paths) { viewed = paths; });
    QWidget parent;
    mount.hold();
    MediaPreview::present({mount.path(QStringLiteral("a.mp4"))}, &parent);
    MediaPreview::present({localVideo}, &parent);
    EXPECT_TRUE(waitUntil([&] { return viewed == QStringList{localVideo}; }, 1000))
        << "the local file waited behind the one on the silent mount";

    // The earlier open, told late, does not cover the local file the user opened since.
    EXPECT_TRUE(waitUntil([&] { return MountWork::knownSilent(mount.point()); }, patienceMs()));
    QTest::qWait(300);
    EXPECT_EQ(parent.findChild<FilePreviewDialog*>(), nullptr);
    EXPECT_EQ(viewed, QStringList{localVideo});

    // Asked on its own, the file on the mount: the preview dialog says it does not answer, at once.
    QElapsedTimer clock;
    clock.start();
    MediaPreview::present({mount.path(QStringLiteral("a.mp4"))}, &parent);
    EXPECT_TRUE(waitUntil([&] { return dialogSays(parent, QStringLiteral("a.mp4"), QStringLiteral("文件没有响应")); },
                          patienceMs()));
    EXPECT_LT(clock.elapsed(), patienceMs());
    EXPECT_FALSE(mount.heldTooLong());

    // Once the mount answers, the dialog's look at the file comes back by itself, and it opens.
    releaseMount();
    EXPECT_TRUE(waitUntil([&] { return dialogSays(parent, QStringLiteral("a.mp4"), QStringLiteral("10B")); }));
    viewed.clear();
    MediaPreview::present({mount.path(QStringLiteral("a.mp4"))}, &parent);
    EXPECT_TRUE(waitUntil([&] { return viewed == QStringList{mount.path(QStringLiteral("a.mp4"))}; }));
    MediaPreview::setViewerHandler({});
}

// A local folder of links to the mount's files (one library gathered from several disks): the
// links are charged to the mount they lead to, so the local disk's opening and thumbnail lanes
// stay free, and what waited on the mount loads by itself once it answers.
TEST_F(SilentMount, LinksIntoItHoldUpNoOpenNorThumbnailOfTheLocalDisk)
{
    const QString links = app.dir.filePath(QStringLiteral("links"));
    ASSERT_TRUE(QDir().mkpath(links));
    for (const QString& name : {QStringLiteral("a.mp4"), QStringLiteral("still.png")})
        ASSERT_TRUE(QFile::link(mount.path(name), links + u'/' + name));
    QStringList viewed;
    MediaPreview::setViewerHandler([&](const QStringList& paths) { viewed = paths; });
    QWidget parent;
    MediaThumbnailLoader loader;
    QStringList ready;
    QObject::connect(&loader, &MediaThumbnailLoader::ready, [&](const QString& key) { ready << key; });
    const auto ask = [&](const QString& path, double points) { return askThumbnail(loader, path, points); };
    mount.hold();

    MediaPreview::present({links + QStringLiteral("/a.mp4")}, &parent);
    MediaPreview::present({localVideo}, &parent);
    EXPECT_TRUE(waitUntil([&] { return viewed == QStringList{localVideo}; }, 1000))
        << "the local file waited behind a link into the silent mount";

    QStringList linked;
    for (const double points : {64.0, 96.0, 128.0, 160.0, 192.0})
        linked << ask(links + QStringLiteral("/still.png"), points);
    const QString local = ask(localImage, 64);
    EXPECT_TRUE(waitUntil([&] { return ready.contains(local); }, 1000))
        << "the local thumbnail waited behind links into the silent mount";

    EXPECT_TRUE(waitUntil(
        [&] {
            return std::all_of(linked.begin(), linked.end(),
                               [&](const QString& key) { return loader.hasFailed(key, 1); });
        },
        patienceMs()));
    EXPECT_EQ(parent.findChild<FilePreviewDialog*>(), nullptr);
    EXPECT_FALSE(mount.heldTooLong());

    // Nothing asks again: the thumbnails that waited load once the mount answers.
    releaseMount();
    EXPECT_TRUE(waitUntil([&] {
        return std::all_of(linked.begin(), linked.end(), [&](const QString& key) { return ready.contains(key); });
    }));
    MediaPreview::setViewerHandler({});
}

// A share mounted inside a sync folder, beside local files and a link into the share: the
// folder's listing shows the local entries at once, and the share's entry and the link as not
// answering; opening the share says the folder does
// not answer; the folder's disk keeps listing meanwhile.
TEST_F(SilentMount, AShareMountedInsideAFolderHoldsUpNoListingOfItsDisk)
{
    const QString folderDir = app.dir.filePath(QStringLiteral("stall"));
    app.writeFile(QStringLiteral("stall/local.mp4"), 10);
    ASSERT_TRUE(QFile::link(mount.path(QStringLiteral("a.mp4")), folderDir + QStringLiteral("/linked.mp4")));
    const SyncFolder withShare = app.storeFolderAt(QStringLiteral("带挂载"), folderDir);
    const SyncFolder other = app.storeFolder(QStringLiteral("本地"));
    app.writeFile(QStringLiteral("本地/clip.mp4"), 10);
    AppModel& model = app.makeModel();
    mount.hold();

    FileBrowserState state(model, withShare.id);
    state.reloadRoot();
    const auto share = [&] { return state.findEntry(mount.point()); };
    const auto linked = [&] { return state.findEntry(folderDir + QStringLiteral("/linked.mp4")); };
    EXPECT_TRUE(
        waitUntil([&] { return !state.listing() && state.findEntry(folderDir + QStringLiteral("/local.mp4")); }, 1000))
        << "the folder's listing waited for the share inside it";
    ASSERT_TRUE(share());
    EXPECT_TRUE(share()->isDirectory);
    ASSERT_TRUE(linked());
    EXPECT_EQ(linked()->kind, LocalFileEntry::Kind::video);
    EXPECT_EQ(state.findEntry(folderDir + QStringLiteral("/local.mp4"))->sizeBytes, 10);

    // Opening the share waits on the share alone: the folder's disk lists at once meanwhile.
    state.setFocusRelativePath(QStringLiteral("mnt"));
    FileBrowserState elsewhere(model, other.id);
    elsewhere.reloadRoot();
    FileBrowserState again(model, withShare.id);
    again.reloadRoot();
    EXPECT_TRUE(waitUntil([&] { return !elsewhere.listing() && !again.listing(); }, 1000));
    EXPECT_EQ(elsewhere.rootEntries().size(), 1);
    EXPECT_TRUE(again.findEntry(folderDir + QStringLiteral("/local.mp4")));

    // Within the load patience the share's entry shows as not answering, and so does its folder.
    EXPECT_TRUE(waitUntil([&] { return share() && share()->notAnswering; }, patienceMs()));
    EXPECT_TRUE(waitUntil([&] { return linked() && linked()->notAnswering; }, patienceMs()));
    EXPECT_TRUE(waitUntil([&] { return state.loadError().has_value(); }, patienceMs()));
    EXPECT_EQ(state.loadError(), QStringLiteral("文件夹没有响应（所在的磁盘或网络位置暂时没有响应，请稍后再试）"));

    // What the browser shows of it (rendered for review as well).
    LocalFileBrowserView browser(model, withShare.id);
    browser.resize(760, 420);
    browser.show();
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::optional<LocalFileEntry> shown = browser.state().findEntry(mount.point());
            return shown && shown->notAnswering;
        },
        patienceMs()));
    const ScreensDir out;
    EXPECT_TRUE(browser.grab().toImage().save(out.png(QStringLiteral("files-share-inside-silent-light"))));
    EXPECT_FALSE(mount.heldTooLong());

    releaseMount();
    state.setFocusRelativePath(QString());
    state.reloadRoot();
    EXPECT_TRUE(waitUntil([&] { return linked() && linked()->sizeBytes == 10; }));
    EXPECT_FALSE(share()->notAnswering);
}

TEST_F(SilentMount, ThumbnailsOnItHoldUpNoThumbnailElsewhereAndShowTheirFailure)
{
    MediaThumbnailLoader loader;
    QStringList ready;
    QStringList failed;
    QObject::connect(&loader, &MediaThumbnailLoader::ready, [&](const QString& key) { ready << key; });
    QObject::connect(&loader, &MediaThumbnailLoader::failed, [&](const QString& key) { failed << key; });
    const auto ask = [&](const QString& path, double points) { return askThumbnail(loader, path, points); };
    mount.hold();
    const QString still = mount.path(QStringLiteral("still.png"));
    QStringList silent;
    for (const double points : {64.0, 96.0, 128.0, 160.0, 192.0})
        silent << ask(still, points);
    QElapsedTimer clock;
    clock.start();
    const QString local = ask(localImage, 64);
    EXPECT_TRUE(waitUntil([&] { return ready.contains(local); }, 1000))
        << "the local thumbnail waited behind those on the silent mount";

    // Those on the mount fail (their painters show the failure mark) within the load patience.
    EXPECT_TRUE(waitUntil(
        [&] {
            return std::all_of(silent.begin(), silent.end(),
                               [&](const QString& key) { return loader.hasFailed(key, 1); });
        },
        patienceMs()));
    EXPECT_LT(clock.elapsed(), patienceMs());
    EXPECT_EQ(failed.size(), silent.size());
    for (const QString& key : silent)
        EXPECT_FALSE(ready.contains(key));

    releaseMount();
    ask(still, 64);
    EXPECT_TRUE(waitUntil([&] { return ready.contains(silent.first()); }));
    ASSERT_TRUE(loader.cached(silent.first(), 1));
    EXPECT_EQ(loader.cached(silent.first(), 1)->size(), QSize(2, 2));
}

TEST_F(SilentMount, ListingsElsewhereAndTheGlobalPoolAnswerWhileDecodesAndListingsWaitOnIt)
{
    const SyncFolder onMount = app.storeFolderAt(QStringLiteral("挂载"), mount.point());
    const SyncFolder local = app.storeFolder(QStringLiteral("本地"));
    app.writeFile(QStringLiteral("本地/clip.mp4"), 10);
    AppModel& model = app.makeModel();

    mount.hold();
    // Ten image decodes and five listings on the silent mount.
    QObject context;
    std::vector<BackgroundImage::Decoded> decoded;
    for (int i = 0; i < 10; ++i) {
        BackgroundImage::decode(mount.path(i % 2 ? QStringLiteral("still.png") : QStringLiteral("cover.jpg")), 256,
                                &context, [&](BackgroundImage::Decoded d) { decoded.push_back(d); });
    }
    std::vector<std::unique_ptr<FileBrowserState>> silentStates;
    for (int i = 0; i < 5; ++i) {
        silentStates.push_back(std::make_unique<FileBrowserState>(model, onMount.id));
        silentStates.back()->reloadRoot();
    }

    // A listing elsewhere, and a transport probe on Qt's global pool, answer meanwhile.
    FileBrowserState elsewhere(model, local.id);
    elsewhere.reloadRoot();
    QTcpServer node;
    ASSERT_TRUE(node.listen(QHostAddress::LocalHost));
    std::optional<bool> probed;
    auto probe = [&]() -> QCoro::Task<> {
        probed = co_await TransportNegotiator::probeTCP(QStringLiteral("127.0.0.1"), node.serverPort(), 5.0);
    };
    QCoro::Task<> probing = probe();
    EXPECT_TRUE(waitUntil([&] { return !elsewhere.listing() && probed.has_value(); }, 5000));
    EXPECT_EQ(elsewhere.rootEntries().size(), 1);
    EXPECT_EQ(probed, std::optional<bool>(true));
    EXPECT_TRUE(decoded.empty());

    // Within the load patience each says its file, or its folder, does not answer.
    EXPECT_TRUE(waitUntil([&] { return decoded.size() == 10; }, patienceMs()));
    for (const BackgroundImage::Decoded& d : decoded) {
        EXPECT_FALSE(d.answered);
        EXPECT_FALSE(d.image);
    }
    EXPECT_TRUE(waitUntil(
        [&] {
            return std::all_of(silentStates.begin(), silentStates.end(),
                               [](const auto& s) { return s->loadError().has_value(); });
        },
        patienceMs()));
    for (const auto& state : silentStates)
        EXPECT_EQ(state->loadError(), QStringLiteral("文件夹没有响应（所在的磁盘或网络位置暂时没有响应，请稍后再试）"));
    // Held by the mount: the decodes' and the listings' lanes (two each) start no more threads on
    // a mount known not to answer, beside its status calls.
    EXPECT_LE(MountWork::threads(), 2 + 2 + 2);
    EXPECT_FALSE(mount.heldTooLong());

    // Once it answers, what waited comes back: each listing and each decode, once.
    releaseMount();
    EXPECT_TRUE(waitUntil([&] {
        return std::all_of(silentStates.begin(), silentStates.end(), [](const auto& s) { return !s->listing(); });
    }));
    for (const auto& state : silentStates) {
        EXPECT_EQ(state->loadError(), std::nullopt);
        EXPECT_FALSE(state->rootEntries().isEmpty());
    }
    EXPECT_TRUE(waitUntil([&] { return decoded.size() == 20; }));
    const int pictures = int(std::count_if(decoded.begin() + 10, decoded.end(),
                                           [](const auto& d) { return d.final && d.answered && d.image.has_value(); }));
    EXPECT_EQ(pictures, 5) << "each of the five decodes of still.png gives its picture";
    QTest::qWait(200);
    EXPECT_EQ(decoded.size(), 20u);
    await(std::move(probing));
}

// What the viewer and the browser show meanwhile (rendered for review as well).
TEST_F(SilentMount, TheViewerAndTheBrowserSayItDoesNotAnswer)
{
    const SyncFolder onMount = app.storeFolderAt(QStringLiteral("挂载"), mount.point());
    AppModel& model = app.makeModel();
    mount.hold();
    LocalFileBrowserView browser(model, onMount.id);
    browser.resize(760, 420);
    browser.show();
    MediaPreviewController controller;
    BuiltInMediaPreviewView viewer(controller, PrivacySource::of(model));
    viewer.resize(720, 480);
    viewer.show();
    controller.presentReadable({mount.path(QStringLiteral("still.png"))});

    EXPECT_TRUE(
        waitUntil([&] { return viewer.stageKind() == BuiltInMediaPreviewView::StageKind::imageSilent; }, patienceMs()));
    EXPECT_EQ(viewer.stageMessage()->text(), QStringLiteral("文件没有响应"));
    EXPECT_EQ(viewer.stageMessage()->caption(), QStringLiteral("文件所在的磁盘或网络位置暂时没有响应，请稍后再试"));
    EXPECT_TRUE(waitUntil([&] { return !browser.placeholderText().isEmpty(); }, patienceMs()));
    EXPECT_EQ(browser.placeholderText(),
              QStringLiteral("文件夹没有响应（所在的磁盘或网络位置暂时没有响应，请稍后再试）"));
    EXPECT_FALSE(mount.heldTooLong());

    const ScreensDir out;
    EXPECT_TRUE(viewer.grab().toImage().save(out.png(QStringLiteral("viewer-image-silent-light"))));
    EXPECT_TRUE(browser.grab().toImage().save(out.png(QStringLiteral("files-folder-silent-light"))));
}

// Shown again and again (the host going back and forth from the task pane), the browser asks for
// one listing while one is under way, and for a fresh one once it came back.
TEST(BrowserShownAgain, StartsNoListingWhileOneIsUnderWay)
{
    AppFixture app;
    const SyncFolder folder = app.storeFolder(QStringLiteral("本地"));
    AppModel& model = app.makeModel();
    std::vector<std::function<void(FileBrowserState::DirectoryAnswer)>> asked;
    FileBrowserState::setLister(
        [&](const SyncFolder&, const QString&, std::function<void(FileBrowserState::DirectoryAnswer)> done) {
            asked.push_back(std::move(done));
        });
    {
        LocalFileBrowserView browser(model, folder.id);
        browser.show();
        for (int i = 0; i < 3; ++i) {
            browser.hide();
            browser.show();
        }
        EXPECT_EQ(asked.size(), 1u);
        asked.back()(FileBrowserState::listNow(folder, QString()));
        browser.hide();
        browser.show();
        EXPECT_EQ(asked.size(), 2u);
    }
    FileBrowserState::setLister({});
}

} // namespace
} // namespace quillmer::test
