// The mount of a path is found from the kernel's table by the path's text: the longest mount
// point at a component boundary, escaped names read back, a mount made after an earlier look
// seen at once, and the path itself never touched (the mount is held throughout).
#include "platform/mountTable.h"
#include "support/stalledMount.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

namespace quillmer::test {
namespace {

TEST(MountTable, FindsTheMountOfAPathByItsTextAlone)
{
    TempDir dir;
    const QString parent = dir.filePath(QStringLiteral("with space"));
    // Looked at before the mount exists: the table read then must not stay in use.
    const QString before = MountTable::mountPointOf(parent + QStringLiteral("/mnt/a.mp4"));
    StalledMount mount(parent);
    if (!mount.unavailable().isEmpty())
        GTEST_SKIP() << qPrintable(mount.unavailable());
    ASSERT_NE(before, mount.point());
    mount.hold();
    const struct {
        QString path;
        QString mountPoint;
    } cases[] = {
        {mount.point(), mount.point()},
        {mount.path(QStringLiteral("a.mp4")), mount.point()},
        {mount.path(QStringLiteral("season1/../b.mp4")), mount.point()},
        {mount.point() + QStringLiteral("x/a.mp4"), before},
        {mount.point() + QStringLiteral("/../a.mp4"), before},
        {QStringLiteral("/"), QStringLiteral("/")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MountTable::mountPointOf(c.path), c.mountPoint) << qPrintable(c.path);
    EXPECT_FALSE(threadWaitsOnFuse());
    mount.release();
    EXPECT_FALSE(mount.heldTooLong());
}

} // namespace
} // namespace quillmer::test
