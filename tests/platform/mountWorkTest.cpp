// Where MountWork charges its jobs (the mount their links lead to, read without touching another
// mount) and how long a job may keep its lane.
#include "platform/mountPath.h"
#include "platform/mountTable.h"
#include "platform/mountWork.h"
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
        {QStringLiteral("shareRoot/season1/ep1.mp4"), mount.path(QStringLiteral("season1/ep1.mp4")), mount.point(), false},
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
// lock): within the patience it is told, and the next job of its lane runs meanwhile.
TEST(MountWorkPatience, AJobNotBackWithinThePatienceIsToldAndTheLaneGoesOn)
{
    test::TempDir dir;
    constexpr MountWork::Lane lane{"held by a test", 1};
    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        bool release = false;
        std::optional<std::optional<int>> first;
        std::optional<std::optional<int>> second;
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
    MountWork::run<int>(lane, {dir.path()}, hang, [shared](std::optional<int> r) {
        const std::lock_guard guard(shared->lock);
        shared->first = r;
    });
    MountWork::run<int>(lane, {dir.path()}, quick, [shared](std::optional<int> r) {
        const std::lock_guard guard(shared->lock);
        shared->second = r;
    });
    const auto settled = [&] {
        const std::lock_guard guard(shared->lock);
        return shared->first.has_value() && shared->second.has_value();
    };
    const int patience = int(MountWork::patience.count());
    EXPECT_TRUE(QTest::qWaitFor(settled, patience + 3000));
    {
        const std::lock_guard guard(shared->lock);
        EXPECT_EQ(shared->first, std::optional<std::optional<int>>(std::optional<int>()))
            << "the hanging job was not told";
        EXPECT_EQ(shared->second, std::optional<std::optional<int>>(2));
        shared->release = true;
    }
    EXPECT_GE(clock.elapsed(), patience - 100);
    // Its mount answered all along: nothing else on it is turned down.
    EXPECT_FALSE(MountWork::knownSilent(dir.path()));
    shared->changed.notify_all();
    EXPECT_TRUE(QTest::qWaitFor([] { return MountWork::threads() == 0; }, 5000));
}

} // namespace
} // namespace quillmer
