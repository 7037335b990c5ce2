// A sync folder on a mount that stopped answering: its sidebar icon is the generic one while the
// mount is silent, the look-up is never started again meanwhile, and its answer is used once the
// mount answers.
#include "app/appFixture.h"
#include "platform/mountWork.h"
#include "support/stalledMount.h"
#include "ui/main/folderIconCache.h"

#include <QApplication>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace quillmer::test {
namespace {

TEST(FolderIconSilent, ALookUpOnASilentMountIsMadeOnceAndUsedWhenItAnswers)
{
    AppFixture app;
    StalledMount mount{app.dir.filePath(QStringLiteral("stall"))};
    if (!mount.unavailable().isEmpty())
        GTEST_SKIP() << qPrintable(mount.unavailable());
    FolderIconCache icons;
    QList<QUuid> readied;
    QObject::connect(&icons, &FolderIconCache::iconReady, [&](const QUuid& id) { readied << id; });
    const QUuid folder = QUuid::createUuid();
    const QString path = mount.path(QStringLiteral("season1"));
    const QPalette palette = QApplication::palette();

    mount.hold();
    icons.icon(folder, path, 32, false, 1, palette);
    EXPECT_EQ(icons.lookups(), 1);
    // Silent: the row keeps the generic icon, and painting it again asks nothing more.
    EXPECT_TRUE(waitUntil([&] { return MountWork::knownSilent(mount.point()); }, 10000));
    for (int i = 0; i < 3; ++i)
        icons.icon(folder, path, 32, false, 1, palette);
    EXPECT_EQ(icons.lookups(), 1) << "the icon was looked up again while its first look-up was out";
    EXPECT_TRUE(readied.isEmpty());
    EXPECT_FALSE(mount.heldTooLong());

    // Once the mount answers, the look-up's answer comes and the row is asked to repaint.
    mount.release();
    EXPECT_TRUE(waitUntil([&] { return readied.size() == 1; }));
    icons.icon(folder, path, 32, false, 1, palette);
    EXPECT_EQ(icons.lookups(), 1);
    QTest::qWait(200);
    EXPECT_EQ(readied.size(), 1);
    EXPECT_TRUE(waitUntil([&] { return !MountWork::knownSilent(mount.point()); }));
}

} // namespace
} // namespace quillmer::test
