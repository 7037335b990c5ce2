// A sync folder on a mount that stopped answering: its sidebar icon is the generic one while the
// mount is silent, and the real look-up is made again once the mount answers.
#include "app/appFixture.h"
#include "platform/mountWork.h"
#include "support/stalledMount.h"
#include "ui/main/folderIconCache.h"

#include <QApplication>
#include <QUuid>

#include <gtest/gtest.h>

namespace quillmer::test {
namespace {

TEST(FolderIconSilent, ATurnedDownIconIsLookedUpAgainOnceItsMountAnswers)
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
    // Turned down within the patience: the row repaints with the generic icon.
    EXPECT_TRUE(waitUntil([&] { return readied.size() == 1; }, 10000));
    icons.icon(folder, path, 32, false, 1, palette);
    EXPECT_EQ(icons.lookups(), 1) << "a turned-down icon was asked again while its mount is silent";
    EXPECT_FALSE(mount.heldTooLong());

    // Once the mount answers the row is asked to repaint, and its next paint looks it up again.
    mount.release();
    EXPECT_TRUE(waitUntil([&] { return readied.size() == 2; }));
    icons.icon(folder, path, 32, false, 1, palette);
    EXPECT_EQ(icons.lookups(), 2);
    EXPECT_TRUE(waitUntil([&] { return readied.size() == 3; }));
    icons.icon(folder, path, 32, false, 1, palette);
    EXPECT_EQ(icons.lookups(), 2);
    EXPECT_TRUE(waitUntil([&] { return !MountWork::knownSilent(mount.point()); }));
}

} // namespace
} // namespace quillmer::test
