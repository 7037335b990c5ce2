// The browser's orders and kind filter as pure functions.
#include "ui/files/localFileSort.h"
#include "ui/files/localFileKindFilter.h"

#include <gtest/gtest.h>

namespace quillmer {
namespace {

using Kind = LocalFileEntry::Kind;

// Builds an entry without touching the disk. The path is "/m/" plus the name plus the tag, so two
// entries with the same name can still be told apart by tag. A day becomes noon UTC in January
// 2026; without one, modifiedAt stays invalid, which stands for an undated file.
LocalFileEntry entry(const QString& name, Kind kind, qint64 size = 0, std::optional<int> day = std::nullopt,
                     const QString& tag = QString())
{
    LocalFileEntry e;
    e.name = name;
    e.path = QStringLiteral("/m/") + name + tag;
    e.relativePath = name;
    e.isDirectory = kind == Kind::folder;
    e.sizeBytes = size;
    if (day)
        e.modifiedAt = QDateTime(QDate(2026, 1, *day), QTime(12, 0), Qt::UTC);
    e.kind = kind;
    return e;
}

// Cuts the three characters of "/m/" that entry() puts in front, so what is left is name plus tag:
// "/m/b1" gives "b1".
QStringList paths(const QList<LocalFileEntry>& entries)
{
    QStringList out;
    for (const LocalFileEntry& e : entries)
        out.append(e.path.mid(3));
    return out;
}

TEST(LocalFileSort, OrdersDirectoriesFirstAndKeepsTiesInInputOrder)
{
    // The input holds deliberate ties: b.mp4 and a.jpg share size 50, while notes.txt and B.png
    // share both size 10 and day 5. dirA and a.jpg have no date. In each tie the input order
    // differs from the name order, so a hidden second key by name would show up as a failure.
    const QList<LocalFileEntry> mixed{
        entry("b.mp4", Kind::video, 50, 3),     entry("dirB", Kind::folder, 0, 9), entry("a.jpg", Kind::image, 50),
        entry("notes.txt", Kind::other, 10, 5), entry("dirA", Kind::folder),       entry("c.mov", Kind::video, 900, 1),
        entry("B.png", Kind::image, 10, 5),
    };
    struct Case {
        LocalFileSort sort;
        QStringList expected;
    };
    // nameDesc turns the folders round among themselves but still keeps them ahead of the files.
    // The kind order runs folder, video, image, other, and by ascending name inside each kind.
    const QList<Case> cases{
        {LocalFileSort::nameAsc, {"dirA", "dirB", "a.jpg", "b.mp4", "B.png", "c.mov", "notes.txt"}},
        {LocalFileSort::nameDesc, {"dirB", "dirA", "notes.txt", "c.mov", "B.png", "b.mp4", "a.jpg"}},
        // Directories (size 0) first in input order; equal sizes keep input order.
        {LocalFileSort::sizeDesc, {"dirB", "dirA", "c.mov", "b.mp4", "a.jpg", "notes.txt", "B.png"}},
        // Undated entries after every dated one, in input order.
        {LocalFileSort::modifiedDesc, {"dirB", "dirA", "notes.txt", "B.png", "b.mp4", "c.mov", "a.jpg"}},
        {LocalFileSort::kind, {"dirA", "dirB", "b.mp4", "c.mov", "a.jpg", "B.png", "notes.txt"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paths(sorted(mixed, c.sort)), c.expected) << rawValue(c.sort).toStdString();
}

TEST(LocalFileSort, NamesHaveNoNumericOrderAndLetterCaseTies)
{
    // Names compare character by character: "file10" comes before "file2" because '1' is less than
    // '2'.
    EXPECT_EQ(paths(sorted({entry("file2", Kind::other), entry("file10", Kind::other)}, LocalFileSort::nameAsc)),
              (QStringList{"file10", "file2"}));
    // Equal under case-insensitive comparison: input order, both ways round and in the kind order.
    for (LocalFileSort sort : {LocalFileSort::nameAsc, LocalFileSort::nameDesc, LocalFileSort::kind}) {
        // The tags 1 and 2 record the input position. Under nameDesc the result is still b1, B2,
        // so descending order can't be made by reversing the ascending list, which would swap the
        // ties.
        EXPECT_EQ(paths(sorted({entry("b", Kind::other, 0, {}, "1"), entry("B", Kind::other, 0, {}, "2")}, sort)),
                  (QStringList{"b1", "B2"}));
        EXPECT_EQ(
            paths(sorted({entry("A.mp4", Kind::video, 0, {}, "1"), entry("a.MP4", Kind::video, 0, {}, "2")}, sort)),
            (QStringList{"A.mp41", "a.MP42"}));
    }
    EXPECT_TRUE(sorted({}, LocalFileSort::sizeDesc).isEmpty());
    const QList<LocalFileEntry> one{entry("x", Kind::video, 3, 2)};
    // Compares whole entries, not just paths, so sorting must hand the fields back unchanged.
    EXPECT_EQ(sorted(one, LocalFileSort::modifiedDesc), one);
}

TEST(LocalFileSort, RawValuesAndLabels)
{
    QStringList raws, labels;
    for (LocalFileSort s : allLocalFileSorts()) {
        raws.append(rawValue(s));
        labels.append(label(s));
        // Each raw value must lead back to its own sort, so two sorts can't share one.
        EXPECT_EQ(localFileSortFromRaw(rawValue(s)), s);
    }
    EXPECT_EQ(raws, (QStringList{"nameAsc", "nameDesc", "sizeDesc", "modifiedDesc", "kind"}));
    EXPECT_EQ(labels, (QStringList{"名称 A→Z", "名称 Z→A", "体积大→小", "最近修改", "类型"}));
    // Parsing is exact: a different letter case or an unknown word gives no value rather than a
    // default.
    EXPECT_FALSE(localFileSortFromRaw(u"NameAsc"));
    EXPECT_FALSE(localFileKindFilterFromRaw(u"videos"));
}

TEST(LocalFileKindFilter, MatchesItsOwnKindOnly)
{
    // The order here is the column order of the table below, and the filter list must come in the
    // table's row order. Reordering either one means reordering the table.
    const QList<Kind> kinds{Kind::folder, Kind::video, Kind::image, Kind::other};
    // Rows: all, video, image, folder, other; columns: folder, video, image, other.
    const bool expected[5][4] = {
        {true, true, true, true},    {false, true, false, false}, {false, false, true, false},
        {true, false, false, false}, {false, false, false, true},
    };
    QStringList labels;
    for (int f = 0; f < 5; ++f) {
        const LocalFileKindFilter filter = allLocalFileKindFilters()[f];
        labels.append(label(filter));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(matches(filter, entry("x", kinds[k])), expected[f][k])
                << rawValue(filter).toStdString() << " / " << rawValue(kinds[k]).toStdString();
    }
    EXPECT_EQ(labels, (QStringList{"全部", "视频", "图片", "文件夹", "其他"}));
}

} // namespace
} // namespace quillmer
