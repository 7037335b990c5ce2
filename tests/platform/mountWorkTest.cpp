// Where MountWork charges its jobs (the mount their links lead to, read without touching another
// mount), what a late job is told and what waits for it.
#include "platform/mountWork.h"
#include "platform/mountPath.h"
#include "platform/mountTable.h"
#include "support/stalledMount.h"
#include "support/tempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace quillmer {
namespace {

// Links on the local disk into another mount (the tests' FUSE mount, held throughout, so a step
// that touched it would wait there): each is followed as far as the local disk goes, and the
// walk stops where it leads onto the mount.
TEST(MountPath, FollowsLinksOnItsOwnMountAndStopsWhereTheyLeaveIt)
{
    test::TempDir dir;
    test::StalledMount mount{dir.filePath(QStringLiteral("stall"))};
    if (!mount.unavailable().isEmpty())
        GTEST_SKIP() << qPrintable(mount.unavailable());
    const QString root = QDir(dir.path()).canonicalPath();
    const QString local = MountTable::mountPointOf(root);
    ASSERT_NE(local, mount.point());
    QFile file(root + QStringLiteral("/file.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QList<std::pair<QString, QString>> links{
        {QStringLiteral("same"), QStringLiteral("file.txt")},
        {QStringLiteral("chain"), QStringLiteral("same")},
        {QStringLiteral("absolute"), root + QStringLiteral("/file.txt")},
        {QStringLiteral("dangling"), QStringLiteral("nothing")},
        {QStringLiteral("loop1"), QStringLiteral("loop2")},
        {QStringLiteral("loop2"), QStringLiteral("loop1")},
        {QStringLiteral("share"), mount.path(QStringLiteral("still.png"))},
        {QStringLiteral("shareRoot"), mount.point()},
        {QStringLiteral("viaShare"), QStringLiteral("shareRoot/a.mp4")},
    };
    for (const auto& [name, target] : links)
        ASSERT_TRUE(QFile::link(target, root + u'/' + name)) << qPrintable(name);

    mount.hold();
    struct Case {
        QString path;
        QString followed;
        QString mount;
        bool done;
    };
    const QList<Case> cases{
        {QStringLiteral("file.txt"), root + QStringLiteral("/file.txt"), local, true},
        {QStringLiteral("same"), root + QStringLiteral("/file.txt"), local, true},
        {QStringLiteral("chain"), root + QStringLiteral("/file.txt"), local, true},
        {QStringLiteral("absolute"), root + QStringLiteral("/file.txt"), local, true},
        {QStringLiteral("dangling"), root + QStringLiteral("/nothing"), local, true},
        {QStringLiteral("share"), mount.path(QStringLiteral("still.png")), mount.point(), false},
        {QStringLiteral("shareRoot"), mount.point(), mount.point(), false},
        {QStringLiteral("shareRoot/season1/ep1.mp4"), mount.path(QStringLiteral("season1/ep1.mp4")), mount.point(),
         false},
        {QStringLiteral("viaShare"), mount.path(QStringLiteral("a.mp4")), mount.point(), false},
    };
    for (const Case& c : cases) {
        const MountPath::Step step = MountPath::follow(root + u'/' + c.path, local);
        EXPECT_EQ(step.path, c.followed) << qPrintable(c.path);
        EXPECT_EQ(step.mount, c.mount) << qPrintable(c.path);
        EXPECT_EQ(step.done, c.done) << qPrintable(c.path);
    }
    // A loop ends the walk where it stands, on the local disk.
    const MountPath::Step loop = MountPath::follow(root + QStringLiteral("/loop1"), local);
    EXPECT_TRUE(loop.done);
    EXPECT_EQ(loop.mount, local);
    // Links read on other mounts on the way count too: a loop through two mounts, handed from
    // one to the other, ends at the same bound. The link is then taken as it stands.
    const MountPath::Step bounced = MountPath::follow(root + QStringLiteral("/same"), local, 40);
    EXPECT_TRUE(bounced.done);
    EXPECT_EQ(bounced.path, root + QStringLiteral("/same"));
    EXPECT_EQ(MountPath::follow(root + QStringLiteral("/chain"), local, 3).links, 5);
    EXPECT_FALSE(mount.heldTooLong()) << "following the links touched the held mount";

    // On the mount itself, once it answers, the path is its own.
    mount.release();
    const MountPath::Step there = MountPath::follow(mount.path(QStringLiteral("still.png")), mount.point());
    EXPECT_TRUE(there.done);
    EXPECT_EQ(there.path, mount.path(QStringLiteral("still.png")));
}

// A job that hangs while its mount answers every status call (a file the disk cannot read, a
// lock, a decode that takes long): within the patience it is told it is slow, not that its mount
// does not answer, and its result is still handed over once it comes. In a wider lane the next
// job runs meanwhile; a lane of width 1 keeps its order, so the next job waits for it.
TEST(MountWorkPatience, ALateJobIsToldSlowAndHandsOverItsResultAndOnlyAWiderLaneGoesOn)
{
    test::TempDir dir;
    struct Case {
        MountWork::Lane lane;
        bool nextRunsMeanwhile;
    };
    const Case cases[] = {{{"held by a test, two wide", 2}, true}, {{"held by a test, in order", 1}, false}};
    for (const Case& c : cases) {
        struct Shared {
            std::mutex lock;
            std::condition_variable changed;
            bool release = false;
            std::optional<std::optional<int>> first;
            std::optional<std::optional<int>> second;
            QList<MountWork::Delay> told;
            // What had come back when the hanging job's result arrived.
            bool secondBeforeFirst = false;
        };
        auto shared = std::make_shared<Shared>();
        std::function<int()> hang = [shared] {
            std::unique_lock guard(shared->lock);
            shared->changed.wait(guard, [&] { return shared->release; });
            return 1;
        };
        std::function<int()> quick = [] { return 2; };
        QElapsedTimer clock;
        clock.start();
        MountWork::run<int>(
            c.lane, {dir.path()}, hang,
            [shared](std::optional<int> r) {
                const std::lock_guard guard(shared->lock);
                shared->first = r;
                shared->secondBeforeFirst = shared->second.has_value();
            },
            [shared](MountWork::Delay delay) {
                const std::lock_guard guard(shared->lock);
                shared->told.append(delay);
            });
        MountWork::run<int>(c.lane, {dir.path()}, quick, [shared](std::optional<int> r) {
            const std::lock_guard guard(shared->lock);
            shared->second = r;
        });
        const auto told = [&] {
            const std::lock_guard guard(shared->lock);
            return !shared->told.isEmpty();
        };
        const int patience = int(MountWork::patience.count());
        EXPECT_TRUE(QTest::qWaitFor(told, patience + 3000)) << c.lane.name;
        EXPECT_GE(clock.elapsed(), patience - 100) << c.lane.name;
        QTest::qWait(300);
        {
            const std::lock_guard guard(shared->lock);
            EXPECT_EQ(shared->told, QList<MountWork::Delay>{MountWork::Delay::slow}) << c.lane.name;
            EXPECT_FALSE(shared->first.has_value()) << c.lane.name;
            EXPECT_EQ(shared->second.has_value(), c.nextRunsMeanwhile) << c.lane.name;
            shared->release = true;
        }
        // Its mount answered all along: nothing on it is known silent.
        EXPECT_FALSE(MountWork::knownSilent(dir.path()));
        shared->changed.notify_all();
        const auto settled = [&] {
            const std::lock_guard guard(shared->lock);
            return shared->first.has_value() && shared->second.has_value();
        };
        EXPECT_TRUE(QTest::qWaitFor(settled, 5000)) << c.lane.name;
        {
            const std::lock_guard guard(shared->lock);
            EXPECT_EQ(shared->first, std::optional<std::optional<int>>(1)) << c.lane.name;
            EXPECT_EQ(shared->second, std::optional<std::optional<int>>(2)) << c.lane.name;
            EXPECT_EQ(shared->secondBeforeFirst, c.nextRunsMeanwhile) << c.lane.name;
        }
        EXPECT_TRUE(QTest::qWaitFor([] { return MountWork::threads() == 0; }, 5000));
    }
}

} // namespace
} // namespace quillmer
