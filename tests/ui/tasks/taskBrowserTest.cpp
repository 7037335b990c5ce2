/*
 * Checks the rules that decide which tasks the browser shows and in what order, on tasks built in
 * memory. The first two tests cover the status tabs and the exact raw strings of tabs and sort
 * keys, the third covers each sort key alone, and the last runs folder, search, tab and sort
 * together through TaskBrowser::filter. Most checks are tables of cases, and the expected lists
 * hold file names, so names within one test must be distinct.
 */
#include "ui/tasks/taskBrowser.h"
#include "taskFactory.h"

#include <gtest/gtest.h>

namespace quillmer {
namespace {

using test::makeTask;

QStringList names(const QList<SyncTask>& tasks)
{
    QStringList out;
    for (const SyncTask& t : tasks)
        out.append(t.fileName);
    return out;
}

TEST(TaskStatusFilterTest, TabsOverlapWhereATaskIsTwoThingsAtOnce)
{
    // One task and the tabs it must appear in. The cover path can be absent, present but empty, or
    // filled, and the first two must give the same result.
    struct Case {
        const char* what;
        SyncTaskStatus status;
        bool paused;
        CoverAssetStatus cover;
        std::optional<QString> coverPath;
        QList<TaskStatusFilter> matching; // besides all
    };
    using F = TaskStatusFilter;
    // The table pins down how the fields combine. The paused flag takes a waiting task out of the
    // waiting tab, leaves an uploading one in active as well, and has no effect on a finished one.
    // A failed cover puts a task under failed even while its video is uploading, but coverIssue
    // needs a finished task with a cover path that is not empty.
    const QList<Case> cases{
        {"uploading", SyncTaskStatus::uploading, false, CoverAssetStatus::none, {}, {F::active}},
        {"paused flag while uploading",
         SyncTaskStatus::uploading,
         true,
         CoverAssetStatus::none,
         {},
         {F::active, F::paused}},
        {"waiting", SyncTaskStatus::waiting, false, CoverAssetStatus::none, {}, {F::waiting}},
        {"waiting with the paused flag", SyncTaskStatus::waiting, true, CoverAssetStatus::none, {}, {F::paused}},
        {"paused status", SyncTaskStatus::paused, false, CoverAssetStatus::none, {}, {F::paused}},
        {"failed", SyncTaskStatus::failed, false, CoverAssetStatus::none, {}, {F::failed}},
        {"uploading, cover failed",
         SyncTaskStatus::uploading,
         false,
         CoverAssetStatus::failed,
         QStringLiteral("/c.jpg"),
         {F::active, F::failed}},
        {"done, cover failed",
         SyncTaskStatus::success,
         false,
         CoverAssetStatus::failed,
         QStringLiteral("/c.jpg"),
         {F::failed, F::done, F::coverIssue}},
        {"skipped, cover pending",
         SyncTaskStatus::skipped,
         false,
         CoverAssetStatus::pending,
         QStringLiteral("/c.jpg"),
         {F::done, F::coverIssue}},
        {"done, cover pending, empty cover path",
         SyncTaskStatus::success,
         false,
         CoverAssetStatus::pending,
         QString(),
         {F::done}},
        {"done, cover pending, no cover path",
         SyncTaskStatus::success,
         false,
         CoverAssetStatus::pending,
         {},
         {F::done}},
        {"verifying", SyncTaskStatus::verifying, false, CoverAssetStatus::none, {}, {F::active}},
        {"done under a pause that came too late", SyncTaskStatus::success, true, CoverAssetStatus::none, {}, {F::done}},
        {"failed with the paused flag",
         SyncTaskStatus::failed,
         true,
         CoverAssetStatus::none,
         {},
         {F::paused, F::failed}},
        {"skipped under a pause that came too late, cover failed",
         SyncTaskStatus::skipped,
         true,
         CoverAssetStatus::failed,
         QStringLiteral("/c.jpg"),
         {F::failed, F::done, F::coverIssue}},
    };
    for (const Case& c : cases) {
        SyncTask t = makeTask(QStringLiteral("a.mp4"), c.status);
        t.paused = c.paused;
        t.coverStatus = c.cover;
        t.coverLocalPath = c.coverPath;
        // Each task is tried against every tab, so a tab that wrongly matches fails the test just
        // like one that is missing.
        for (TaskStatusFilter f : allTaskStatusFilters()) {
            const bool expected = f == F::all || c.matching.contains(f);
            EXPECT_EQ(matches(f, t), expected) << c.what << " / " << rawValue(f).toStdString();
        }
    }
}

TEST(TaskStatusFilterTest, RawValuesAreExactAndOrdered)
{
    QStringList raws;
    for (TaskStatusFilter f : allTaskStatusFilters())
        raws.append(rawValue(f));
    // Both the spelling and the order are fixed here, so renaming or moving a tab breaks this
    // line.
    EXPECT_EQ(raws, (QStringList{"all", "active", "waiting", "paused", "failed", "done", "coverIssue"}));
    EXPECT_EQ(taskStatusFilterFromRaw(u"coverIssue"), TaskStatusFilter::coverIssue);
    // Parsing is case-sensitive, and an unknown string gives no value rather than a default tab.
    EXPECT_EQ(taskStatusFilterFromRaw(u"Active"), std::nullopt);
    EXPECT_EQ(taskStatusFilterFromRaw(u"coverissue"), std::nullopt);
    EXPECT_EQ(taskSortKeyFromRaw(u"progressDesc"), TaskSortKey::progressDesc);
    EXPECT_EQ(taskSortKeyFromRaw(u"Status"), std::nullopt);
    // The sort test below has one row for each of these eight keys; a new key needs a row there
    // too.
    EXPECT_EQ(allTaskSortKeys().size(), 8);
}

TEST(TaskSortKeyTest, OrdersAreStableWithoutASecondKey)
{
    // The numbers after the status are size, received bytes and update time. The variable letters
    // do not match the file names: b is "A.mp4" and c is "a.mp4".
    SyncTask a = makeTask(QStringLiteral("b.mp4"), SyncTaskStatus::success, 300, 300, 10);
    SyncTask b = makeTask(QStringLiteral("A.mp4"), SyncTaskStatus::failed, 100, 50, 30);
    SyncTask c = makeTask(QStringLiteral("a.mp4"), SyncTaskStatus::uploading, 300, 600, 20);
    SyncTask d = makeTask(QStringLiteral("c.mp4"), SyncTaskStatus::waiting, 0, 10, 30);
    d.paused = true;
    SyncTask e = makeTask(QStringLiteral("d.mp4"), SyncTaskStatus::paused, 50, 0, 5);
    const QList<SyncTask> tasks{a, b, c, d, e};
    struct Case {
        TaskSortKey key;
        QStringList expected;
    };
    // Ties keep the order a, b, c, d, e in both directions, so a descending order is not the
    // ascending one reversed. Reversing nameAsc would put "a.mp4" before "A.mp4", while nameDesc
    // expects "A.mp4" first.
    const QList<Case> cases{
        // b and d tie on the time and keep their order.
        {TaskSortKey::updatedDesc, {"A.mp4", "c.mp4", "a.mp4", "b.mp4", "d.mp4"}},
        {TaskSortKey::updatedAsc, {"d.mp4", "b.mp4", "a.mp4", "A.mp4", "c.mp4"}},
        // "A.mp4" and "a.mp4" tie ignoring case and keep their order.
        {TaskSortKey::nameAsc, {"A.mp4", "a.mp4", "b.mp4", "c.mp4", "d.mp4"}},
        {TaskSortKey::nameDesc, {"d.mp4", "c.mp4", "b.mp4", "A.mp4", "a.mp4"}},
        {TaskSortKey::sizeDesc, {"b.mp4", "a.mp4", "A.mp4", "d.mp4", "c.mp4"}},
        {TaskSortKey::sizeAsc, {"c.mp4", "d.mp4", "A.mp4", "b.mp4", "a.mp4"}},
        // Received beyond the size is complete and ties with the finished one; size 0 is 0.
        {TaskSortKey::progressDesc, {"b.mp4", "a.mp4", "A.mp4", "c.mp4", "d.mp4"}},
        // failed, running, finished, then paused (flag and status) in model order.
        {TaskSortKey::status, {"A.mp4", "a.mp4", "b.mp4", "c.mp4", "d.mp4"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names(sorted(c.key, tasks)), c.expected) << rawValue(c.key).toStdString();
    }
    // Ten bytes received of a size of 0 must give 0 and not a division by zero.
    EXPECT_EQ(taskProgress(d), 0.0);
    // 600 of 300 bytes would be 2.0, so the result is capped at 1.
    EXPECT_EQ(taskProgress(c), 1.0);
    // The task's status is waiting, but its paused flag decides the rank. That is why it ties with
    // the paused task in the status order above.
    EXPECT_EQ(taskStatusRank(d), 40);
}

TEST(TaskBrowserTest, FolderSearchStatusThenSort)
{
    const QUuid f1 = QUuid::createUuid();
    const QUuid f2 = QUuid::createUuid();
    // The update times 1, 2 and 3 make newest first read gamma, beta, alpha, the reverse of the
    // input. A result that was filtered but not sorted would therefore show.
    SyncTask a = makeTask(QStringLiteral("alpha.mp4"), SyncTaskStatus::waiting, 10, 0, 1, f1);
    SyncTask b = makeTask(QStringLiteral("beta.mp4"), SyncTaskStatus::failed, 10, 0, 2, f1);
    // "quota" occurs in this error text only, so the search in capitals can find beta through no
    // other field.
    b.error = QStringLiteral("node refused: quota");
    SyncTask c = makeTask(QStringLiteral("gamma.mp4"), SyncTaskStatus::success, 10, 10, 3, f2);
    c.coverFileName = QStringLiteral("Poster.JPG");
    c.localPath = QStringLiteral("/shows/第一季/gamma.mp4");
    const QList<SyncTask> all{a, b, c};
    struct Case {
        const char* what;
        std::optional<QUuid> folder;
        QString search;
        TaskStatusFilter status;
        QStringList expected;
    };
    // The search text is trimmed and compared without regard to case, and it looks at file name,
    // error, cover name and path. The last row shows that the conditions add up: ".mp4" fits all
    // three names, and the failed tab leaves only beta.
    const QList<Case> cases{
        {"every folder", std::nullopt, QString(), TaskStatusFilter::all, {"gamma.mp4", "beta.mp4", "alpha.mp4"}},
        {"one folder", f1, QString(), TaskStatusFilter::all, {"beta.mp4", "alpha.mp4"}},
        {"blank search filters nothing",
         f1,
         QStringLiteral(" \n\t "),
         TaskStatusFilter::all,
         {"beta.mp4", "alpha.mp4"}},
        {"error text in capitals", std::nullopt, QStringLiteral("  QUOTA "), TaskStatusFilter::all, {"beta.mp4"}},
        {"cover name", std::nullopt, QStringLiteral("poster"), TaskStatusFilter::all, {"gamma.mp4"}},
        {"path", std::nullopt, QStringLiteral("第一季"), TaskStatusFilter::all, {"gamma.mp4"}},
        {"absent cover name does not match", std::nullopt, QStringLiteral("cover"), TaskStatusFilter::all, {}},
        {"search and tab", std::nullopt, QStringLiteral(".mp4"), TaskStatusFilter::failed, {"beta.mp4"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names(TaskBrowser::filter(all, c.folder, c.search, c.status, TaskSortKey::updatedDesc)), c.expected)
            << c.what;
    }
}

} // namespace
} // namespace quillmer
