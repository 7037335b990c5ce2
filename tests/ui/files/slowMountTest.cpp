// Slow is not dead: a share whose every call takes 0.3 s (the tests' FUSE mount, stalled), a
// picture on the local disk that takes long to decode, shares that stopped answering beside the
// local disk, and a share detached while it hung and mounted anew. What is asked of them is
// waited for and used once, never asked again nor taken for a disk that does not answer, and
// work elsewhere never waits for it.
#include "app/appFixture.h"
#include "askThumbnail.h"
#include "platform/mountWork.h"
#include "support/stalledMount.h"
#include "ui/files/fileBrowserState.h"
#include "ui/kit/filePreviewDialog.h"
#include "ui/kit/mediaThumbnailLoader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <zlib.h>

#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>

namespace quillmer::test {
namespace {

// What the thumbnails of a loader came to.
struct Outcomes {
    explicit Outcomes(MediaThumbnailLoader& loader)
    {
        QObject::connect(&loader, &MediaThumbnailLoader::ready, [this](const QString& key) { ready << key; });
        QObject::connect(&loader, &MediaThumbnailLoader::failed, [this](const QString& key) { failed << key; });
    }
    QStringList ready;
    QStringList failed;
};

// The CPU time this process spent so far, user and system, in milliseconds.
qint64 cpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// Writes a grey PNG of `edge` × `edge` pixels without holding it in memory (it would not fit as
// one image) nor compressing every row: each row after the first repeats the one above through
// the "Up" filter, whose bytes compress alike after a full flush, so one row's deflate output is
// written again and again and the stream's checksum is combined.
bool writeBigPng(const QString& path, int edge)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const auto bigEndian = [](quint32 v) {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    const auto chunk = [&](const char type[4], const QByteArray& data) {
        const QByteArray body = QByteArray(type, 4) + data;
        file.write(bigEndian(quint32(data.size())));
        file.write(body);
        file.write(bigEndian(quint32(::crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())))));
    };
    file.write("\x89PNG\r\n\x1a\n", 8);
    chunk("IHDR", bigEndian(quint32(edge)) + bigEndian(quint32(edge)) + QByteArray("\x08\x02\x00\x00\x00", 5));

    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, -15, 9, Z_RLE);
    const auto deflated = [&z](QByteArray in, int flush) {
        QByteArray out;
        QByteArray buffer(1 << 16, Qt::Uninitialized);
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = uInt(in.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            out += buffer.left(buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
        return out;
    };
    QByteArray first(1 + 3 * edge, '\x80');
    first[0] = 0;
    QByteArray up(1 + 3 * edge, '\0');
    up[0] = 2;
    const QByteArray firstOut = deflated(first, Z_FULL_FLUSH);
    const QByteArray upOut = deflated(up, Z_FULL_FLUSH);
    const QByteArray endOut = deflated(QByteArray(), Z_FINISH);
    deflateEnd(&z);
    uLong adler = ::adler32(1, reinterpret_cast<const Bytef*>(first.constData()), uInt(first.size()));
    const uLong upAdler = ::adler32(1, reinterpret_cast<const Bytef*>(up.constData()), uInt(up.size()));
    for (int y = 1; y < edge; ++y)
        adler = ::adler32_combine(adler, upAdler, z_off_t(up.size()));

    // One IDAT chunk: the zlib header, the blocks, the checksum.
    const QByteArray head = QByteArray("IDAT", 4) + QByteArray("\x78\x01", 2) + firstOut;
    const QByteArray tail = endOut + bigEndian(quint32(adler));
    const qint64 length = head.size() - 4 + qint64(edge - 1) * upOut.size() + tail.size();
    file.write(bigEndian(quint32(length)));
    uLong crc = ::crc32(0, reinterpret_cast<const Bytef*>(head.constData()), uInt(head.size()));
    file.write(head);
    for (int y = 1; y < edge; ++y) {
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(upOut.constData()), uInt(upOut.size()));
        file.write(upOut);
    }
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(tail.constData()), uInt(tail.size()));
    file.write(tail);
    file.write(bigEndian(quint32(crc)));
    chunk("IEND", QByteArray());
    return file.error() == QFileDevice::NoError;
}

// Samples for `ms` whether a thread of this process waits on a FUSE mount or MountWork runs any.
bool staysIdle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (threadWaitsOnFuse() || MountWork::threads() > 0)
            return false;
        QTest::qWait(100);
    }
    return true;
}

TEST(SlowShare, ItsThumbnailFactsAndListingAppearEachAskedOnce)
{
    AppFixture app;
    StalledMount mount{app.dir.filePath(QStringLiteral("stall")), 50};
    if (!mount.unavailable().isEmpty())
        GTEST_SKIP() << qPrintable(mount.unavailable());
    const SyncFolder share = app.storeFolderAt(QStringLiteral("慢速共享"), mount.point());
    AppModel& model = app.makeModel();
    mount.stall(300);
    // When each appeared, counted from the first ask.
    QElapsedTimer clock;
    clock.start();

    MediaThumbnailLoader loader;
    const Outcomes thumbnails(loader);
    const QString still = askThumbnail(loader, mount.path(QStringLiteral("still.png")), 64);
    QWidget parent;
    FilePreviewDialog* dialog = FilePreviewDialog::open({mount.path(QStringLiteral("a.mp4"))}, &parent);
    auto* facts = dialog->findChild<QLabel*>(QStringLiteral("previewFacts"));
    ASSERT_TRUE(facts);
    FileBrowserState state(model, share.id);
    state.reloadRoot();
    state.setFocusRelativePath(QStringLiteral("many"));
    qint64 thumbnailAt = -1, factsAt = -1, listingAt = -1;
    const auto note = [&clock](qint64& at, bool now) {
        if (now && at < 0)
            at = clock.elapsed();
        return at >= 0;
    };
    const auto shown = [&] {
        const bool thumbnail = note(thumbnailAt, thumbnails.ready.contains(still));
        const bool factsShown = note(factsAt, facts->text().startsWith(QStringLiteral("a.mp4\n10B")));
        const bool listed = note(listingAt, !state.listing() && state.focusEntries().size() == 50);
        return thumbnail && factsShown && listed;
    };
    // Refreshed once the directory's reading (which follows the folder's own) is late: the
    // reading under way serves the refresh.
    ASSERT_TRUE(waitUntil(
        [&] {
            shown();
            return state.loadError().has_value();
        },
        60000));
    const qint64 notAnsweringAt = clock.elapsed();
    state.reloadRoot();
    EXPECT_TRUE(waitUntil(shown, 120000)) << "thumbnail " << thumbnails.ready.contains(still) << ", facts "
                                          << facts->text().toStdString() << ", entries " << state.focusEntries().size();
    std::cout << "[          ] at 300 ms a call: thumbnail after " << thumbnailAt << " ms, facts after " << factsAt
              << " ms, the directory said it does not answer after " << notAnsweringAt << " ms, its 50 entries after "
              << listingAt << " ms\n";
    ASSERT_TRUE(loader.cached(still, 1));
    EXPECT_EQ(loader.cached(still, 1)->size(), QSize(2, 2));
    EXPECT_EQ(state.loadError(), std::nullopt);
    // A share that answers, however slowly, is never taken for one that does not.
    EXPECT_TRUE(thumbnails.failed.isEmpty());
    EXPECT_FALSE(MountWork::knownSilent(mount.point()));

    // Each was asked once (the refresh included; the model's own scan of the folder may read the
    // directory too), and nothing is asked again once it came.
    const int listed = mount.calls(QStringLiteral("readdir"), QStringLiteral("many"));
    EXPECT_GE(listed, 1);
    EXPECT_LE(listed, 2);
    EXPECT_EQ(mount.calls(QStringLiteral("open"), QStringLiteral("still.png")), 1);
    const int factsAsked = mount.calls(QStringLiteral("getattr"), QStringLiteral("a.mp4"));
    EXPECT_TRUE(waitUntil([] { return MountWork::threads() == 0; }, 5000));
    EXPECT_TRUE(staysIdle(5000)) << "the share is still worked";
    EXPECT_EQ(mount.calls(QStringLiteral("open"), QStringLiteral("still.png")), 1);
    EXPECT_EQ(mount.calls(QStringLiteral("getattr"), QStringLiteral("a.mp4")), factsAsked);
    EXPECT_EQ(mount.calls(QStringLiteral("readdir"), QStringLiteral("many")), listed);
}

// A picture on the local disk big enough that its decode outlasts the patience: it is waited
// for, not blamed on the disk, and decoded once.
TEST(SlowWork, APictureThatTakesLongToDecodeIsShownOnceAndNotBlamedOnItsDisk)
{
    AppFixture app;
    const QString big = app.dir.filePath(QStringLiteral("poster.png"));
    ASSERT_TRUE(writeBigPng(big, 24000));
    MediaThumbnailLoader loader;
    const Outcomes thumbnails(loader);
    QElapsedTimer clock;
    clock.start();
    const QString key = askThumbnail(loader, big, 64);
    EXPECT_TRUE(waitUntil([&] { return thumbnails.ready.contains(key) || !thumbnails.failed.isEmpty(); }, 180000));
    std::cout << "[          ] the poster's thumbnail took " << clock.elapsed() << " ms\n";
    EXPECT_TRUE(thumbnails.failed.isEmpty()) << "a long decode was shown as a failure";
    ASSERT_TRUE(loader.cached(key, 1));
    EXPECT_EQ(loader.cached(key, 1)->size(), QSize(128, 128));
    EXPECT_FALSE(MountWork::knownSilent(big));

    // Then the client is idle: nothing decodes it again.
    EXPECT_TRUE(waitUntil([] { return MountWork::threads() == 0; }, 5000));
    const qint64 before = cpuMs();
    QTest::qWait(3000);
    EXPECT_LT(cpuMs() - before, 500) << "the poster is decoded again";
}

// Three shares whose lanes are full of jobs that hang while the shares answer (a file that
// blocks), more than the late threads allowed in all: the local disk's thumbnail still arrives at
// once. Then a share stops answering and is detached while its calls hang, and something is
// mounted anew at its point: that is used again without a restart.
TEST(SilentShares, HoldUpNoLocalThumbnailAndOneMountedAnewIsUsedAgain)
{
    AppFixture app;
    std::vector<std::unique_ptr<StalledMount>> shares;
    for (const QString& name : {QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")}) {
        shares.push_back(std::make_unique<StalledMount>(app.dir.filePath(name)));
        if (!shares.back()->unavailable().isEmpty())
            GTEST_SKIP() << qPrintable(shares.back()->unavailable());
    }
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString local = app.dir.filePath(QStringLiteral("local.png"));
    ASSERT_TRUE(red.save(local));

    struct Latch {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
    };
    auto latch = std::make_shared<Latch>();
    const auto openLatch = [&latch] {
        const std::lock_guard guard(latch->lock);
        latch->open = true;
        latch->opened.notify_all();
    };
    constexpr MountWork::Lane busyLane{"filled by a test", 12};
    int answered = 0;
    MediaThumbnailLoader loader;
    const Outcomes thumbnails(loader);
    for (auto& share : shares) {
        for (int i = 0; i < 30; ++i) {
            MountWork::runFor<bool>(
                &loader, busyLane, {share->path(QStringLiteral("a.mp4"))},
                [latch] {
                    std::unique_lock guard(latch->lock);
                    latch->opened.wait(guard, [&] { return latch->open; });
                    return true;
                },
                [&answered](std::optional<bool>) { ++answered; });
        }
    }
    // Every lane's first jobs are late by now, and more have started beside them.
    QTest::qWait(int(MountWork::patience.count()) + 1500);
    const QString localKey = askThumbnail(loader, local, 64);
    EXPECT_TRUE(waitUntil([&] { return thumbnails.ready.contains(localKey); }, 1000))
        << "the local thumbnail waited behind the shares' late work";

    // The first share stops answering, and is detached while its calls hang.
    StalledMount& old = *shares.front();
    old.hold();
    askThumbnail(loader, old.path(QStringLiteral("still.png")), 64);
    EXPECT_TRUE(
        waitUntil([&] { return MountWork::knownSilent(old.point()); }, int(MountWork::patience.count()) + 2000));
    old.detach();
    StalledMount fresh{app.dir.filePath(QStringLiteral("fresh")), 0, old.point()};
    ASSERT_TRUE(fresh.unavailable().isEmpty()) << qPrintable(fresh.unavailable());
    const QString again = askThumbnail(loader, fresh.path(QStringLiteral("still.png")), 256);
    EXPECT_TRUE(waitUntil([&] { return thumbnails.ready.contains(again); }, 3000))
        << "the share mounted anew was taken for the one that hangs";
    EXPECT_FALSE(MountWork::knownSilent(fresh.point()));
    EXPECT_FALSE(old.heldTooLong());

    openLatch();
    old.release();
    EXPECT_TRUE(waitUntil([&] { return answered == 90; }));
    EXPECT_TRUE(waitUntil([] { return MountWork::threads() == 0; }));
}

} // namespace
} // namespace quillmer::test
