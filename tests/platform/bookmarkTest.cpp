/*
 * Checks two platform helpers on real temporary files. Bookmark must give back a folder's path
 * while the folder exists and nothing once it is gone; DirectoryListing must classify entries and
 * mark symbolic links.
 */
#include "platform/bookmark.h"
#include "platform/directoryListing.h"
#include "support/tempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace quillmer;

TEST(Bookmark, ResolvesWhileThePathExists)
{
    test::TempDir dir;
    const QString folder = dir.filePath(QStringLiteral("第一季 & more"));
    QDir().mkpath(folder);
    const QByteArray bookmark = Bookmark::create(folder);
    EXPECT_EQ(Bookmark::resolve(bookmark), folder);
    QDir(folder).removeRecursively();
    EXPECT_EQ(Bookmark::resolve(bookmark), std::nullopt);

    EXPECT_TRUE(Bookmark::create(QStringLiteral("relative/path")).isEmpty());
    // The explicit sizes 9 and 7 keep the bytes after the embedded NUL; without them QByteArray
    // would stop at it, and "/tmp" alone could name a real folder.
    for (const QByteArray& odd :
         {QByteArray(), QByteArray("book\0mark", 9), QByteArray("relative"), QByteArray("/tmp\0/x", 7)})
        EXPECT_EQ(Bookmark::resolve(odd), std::nullopt);
}

TEST(DirectoryListing, TellsDirectoriesFilesAndLinksApart)
{
    test::TempDir dir;
    dir.write(QStringLiteral("file.txt"), "x");
    QDir().mkpath(dir.filePath(QStringLiteral("sub")));
    QFile::link(dir.filePath(QStringLiteral("file.txt")), dir.filePath(QStringLiteral("to-file")));
    QFile::link(dir.filePath(QStringLiteral("sub")), dir.filePath(QStringLiteral("to-dir")));
    QFile::link(dir.filePath(QStringLiteral("nothing")), dir.filePath(QStringLiteral("dangling")));
    // A link to itself can never be resolved, unlike the dangling one, whose target is merely
    // absent.
    QFile::link(dir.filePath(QStringLiteral("loop")), dir.filePath(QStringLiteral("loop")));

    const std::optional<QList<DirectoryListing::Entry>> entries = DirectoryListing::read(dir.path());
    ASSERT_TRUE(entries.has_value());
    // Keyed by name, so the comparison does not depend on the order in which entries are listed.
    QHash<QString, std::pair<DirectoryListing::Entry::Kind, bool>> seen;
    for (const DirectoryListing::Entry& e : *entries)
        seen.insert(e.name, {e.kind, e.symbolicLink});
    using Kind = DirectoryListing::Entry::Kind;
    // A link to a file counts as a file, but a link to a directory is "other", just like links
    // that lead nowhere.
    const QHash<QString, std::pair<Kind, bool>> expected = {
        {"file.txt", {Kind::file, false}}, {"sub", {Kind::directory, false}}, {"to-file", {Kind::file, true}},
        {"to-dir", {Kind::other, true}},   {"dangling", {Kind::other, true}}, {"loop", {Kind::other, true}},
    };
    EXPECT_EQ(seen, expected);
    // Reading a path that is not a directory gives no list at all, which differs from an empty
    // one.
    EXPECT_FALSE(DirectoryListing::read(dir.filePath(QStringLiteral("file.txt"))).has_value());
}
