/*
 * Tests how a video finds its cover image on disk and how a task reacts when that cover changes.
 * The pairing tests lay out small directories through Tree and compare the path findCover()
 * returns, with the list of videos deciding whether shared images may be used. The binding test
 * needs no files: it feeds CoverBinding::apply() a recorded cover and a found one, then checks the
 * task's status, path and error.
 */
#include "app/coverPairing.h"
#include "app/coverBinding.h"
#include "support/tempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <utime.h>

namespace quillmer::test {
namespace {

// Makes the named files (a trailing "/" makes a directory) in a fresh directory.
struct Tree {
    // Each file holds a single byte, so the cases differ only in names and in what is a file or a
    // directory.
    explicit Tree(const QStringList& names)
    {
        for (const QString& name : names) {
            if (name.endsWith(u'/'))
                QDir().mkpath(dir.filePath(name));
            else
                dir.write(name, QByteArray("x"));
        }
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    TempDir dir;
};

TEST(CoverPairing, PairsByNameGroupThenOnlyImageThenGenericName)
{
    struct Case {
        const char* name;
        QStringList files;
        QString video;
        QStringList videosInList; // empty: the video alone
        std::optional<QString> cover;
    };
    // The kind of name match outranks the extension: a.webp wins over a_cover.jpg although JPEG is
    // the better format. A generic name such as cover.jpg serves only when one video is listed,
    // even if b.mp4 also lies in the directory. The directory case keeps two other images, since a
    // single one would be taken as the only image. Among equals, a.JPEG precedes a.jpg because
    // "jpe" sorts before "jpg".
    const QList<Case> cases = {
        {"exact name, JPEG before PNG, any case", {"Clip.MP4", "clip.jpg", "clip.png"}, "Clip.MP4", {}, "clip.jpg"},
        {"underscore cover, names lower-cased",
         {"Clip.MP4", "Clip_Cover.PNG", "other.txt"},
         "Clip.MP4",
         {},
         "Clip_Cover.PNG"},
        {"exact beats a better extension later", {"a.mp4", "a.webp", "a_cover.jpg"}, "a.mp4", {}, "a.webp"},
        {"dot cover", {"a.mp4", "a.cover.png", "b.jpg"}, "a.mp4", {}, "a.cover.png"},
        {"the only image serves every video",
         {"a.mp4", "b.mp4", "poster.jpg"},
         "b.mp4",
         {"a.mp4", "b.mp4"},
         "poster.jpg"},
        {"generic names serve no one of two videos",
         {"a.mp4", "b.mp4", "cover.jpg", "banner.jpg"},
         "a.mp4",
         {"a.mp4", "b.mp4"},
         std::nullopt},
        {"generic name for the only listed video",
         {"a.mp4", "b.mp4", "cover.jpg", "banner.jpg"},
         "a.mp4",
         {"a.mp4"},
         "cover.jpg"},
        {"equal ranks by name, case aside",
         {"a.mp4", "cover10.jpg", "x.png", "a.jpg", "a.JPEG"},
         "a.mp4",
         {},
         "a.JPEG"},
        {"hidden images never pair", {"a.mp4", ".a.jpg"}, "a.mp4", {}, std::nullopt},
        {"a directory named like an image is skipped",
         {"a.mp4", "a.jpg/", "b.png", "c.png"},
         "a.mp4",
         {},
         std::nullopt},
        {"no image", {"a.mp4", "notes.txt"}, "a.mp4", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tree tree(c.files);
        QStringList list;
        for (const QString& v : c.videosInList.isEmpty() ? QStringList{c.video} : c.videosInList)
            list.append(tree.path(v));
        const std::optional<QString> found = CoverPairing::findCover(tree.path(c.video), list);
        // The match is compared as a full path under the tree, so a right name in another
        // directory would fail.
        const std::optional<QString> expected = c.cover ? std::optional<QString>(tree.path(*c.cover)) : std::nullopt;
        EXPECT_EQ(found, expected);
    }
}

// The gif is created first, so taking files in order of creation would give the wrong answer.
TEST(CoverPairing, OrdersEqualRanksNaturally)
{
    const Tree tree({"a.mp4", "a.cover.gif", "a.cover.bmp"});
    // Both rank 9: natural order of the names decides.
    EXPECT_EQ(CoverPairing::findCover(tree.path("a.mp4"), {tree.path("a.mp4")}), tree.path("a.cover.bmp"));
}

// Both first links have names that would match, but one leads nowhere and the other to a
// directory, so neither counts. Once a.png links to a real file it is chosen, and the path
// returned is that of the link, not of target.png.
TEST(CoverPairing, TakesOnlyImagesThatResolveToFiles)
{
    const Tree tree({"a.mp4", "real/"});
    ASSERT_EQ(QFile::link(tree.path("missing.jpg"), tree.path("a.jpg")), true);
    ASSERT_EQ(QFile::link(tree.path("real"), tree.path("a_cover.jpg")), true);
    EXPECT_EQ(CoverPairing::findCover(tree.path("a.mp4"), {tree.path("a.mp4")}), std::nullopt);
    tree.dir.write("target.png", "x");
    ASSERT_EQ(QFile::link(tree.path("target.png"), tree.path("a.png")), true);
    EXPECT_EQ(CoverPairing::findCover(tree.path("a.mp4"), {tree.path("a.mp4")}), tree.path("a.png"));
}

TEST(CoverPairing, ReadsTimesAndSizes)
{
    TempDir dir;
    const QString path = dir.write("f.jpg", QByteArray(1234, 'x'));
    // A whole second is set, so the modification time can be compared exactly as a double.
    struct utimbuf times {
        1700000000, 1700000000
    };
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    EXPECT_EQ(CoverPairing::fileMtime(path), 1700000000.0);
    EXPECT_EQ(CoverPairing::fileSize(path), 1234);
    // A missing file has no time but a size of 0, so the size alone can't tell it from an empty
    // file.
    EXPECT_EQ(CoverPairing::fileMtime(dir.filePath("none")), std::nullopt);
    EXPECT_EQ(CoverPairing::fileSize(dir.filePath("none")), 0);
}

// Every row starts from a task bound to the same cover: 100 bytes, modified at 1000.0. A time of
// 1000.5 still counts as unchanged, 1002.0 or a size of 101 does not, and the cover goes back to
// pending. An upload under way is left alone even at 1009.0. A failed cover is retried unless the
// ledger says it was uploaded, which makes it a success.
TEST(CoverBinding, KeepsAnUnchangedCoverAndReopensAChangedOne)
{
    const CoverFile file{QStringLiteral("/m/a.jpg"), 100, 1000.0};
    struct Case {
        const char* name;
        CoverAssetStatus before;
        std::optional<CoverFile> found;
        std::optional<bool> ledgerUploaded;
        CoverAssetStatus after;
    };
    const QList<Case> cases = {
        {"same file keeps success", CoverAssetStatus::success, file, std::nullopt, CoverAssetStatus::success},
        {"touched within half a second", CoverAssetStatus::success, CoverFile{file.path, 100, 1000.5}, std::nullopt,
         CoverAssetStatus::success},
        {"touched two seconds later", CoverAssetStatus::success, CoverFile{file.path, 100, 1002.0}, std::nullopt,
         CoverAssetStatus::pending},
        {"resized", CoverAssetStatus::success, CoverFile{file.path, 101, 1000.0}, std::nullopt,
         CoverAssetStatus::pending},
        {"another file", CoverAssetStatus::success, CoverFile{QStringLiteral("/m/b.jpg"), 100, 1000.0}, std::nullopt,
         CoverAssetStatus::pending},
        {"uploading stays even when changed", CoverAssetStatus::uploading, CoverFile{file.path, 100, 1009.0},
         std::nullopt, CoverAssetStatus::uploading},
        {"the ledger says it went up", CoverAssetStatus::failed, file, true, CoverAssetStatus::success},
        {"failed is retried", CoverAssetStatus::failed, file, std::nullopt, CoverAssetStatus::pending},
        {"no cover", CoverAssetStatus::success, std::nullopt, std::nullopt, CoverAssetStatus::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncTask task;
        task.coverLocalPath = file.path;
        task.coverSizeBytes = file.size;
        task.coverLocalMtime = file.mtime;
        task.coverStatus = c.before;
        // Planted so that the check below can see whether apply() clears it.
        task.coverError = QStringLiteral("old error");
        CoverBinding::apply(task, c.found, c.ledgerUploaded);
        EXPECT_EQ(task.coverStatus, c.after);
        EXPECT_EQ(task.includeCover, c.found.has_value());
        EXPECT_EQ(task.coverLocalPath, c.found ? std::optional<QString>(c.found->path) : std::nullopt);
        // An error from an earlier attempt must not stay on a cover that is waiting again or no
        // longer there. For success and uploading the test makes no demand on it.
        if (c.after == CoverAssetStatus::pending || c.after == CoverAssetStatus::none) {
            EXPECT_FALSE(task.coverError);
        }
    }
}

} // namespace
} // namespace quillmer::test
