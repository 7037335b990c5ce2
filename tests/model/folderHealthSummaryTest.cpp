/*
 * Checks which single title a folder summary shows when several counters could each claim it. Each
 * row fills a fresh summary, and most rows set two competing counters, so the title proves which
 * rule wins.
 */
#include "model/folderHealthSummary.h"

#include "jsonFixture.h"

#include <gtest/gtest.h>

using namespace quillmer;

TEST(FolderHealthSummary, StatusTitleTakesTheFirstRuleThatHolds)
{
    // The fourth row has one paused task and one failed cover, and the cover wins. Waiting beats
    // paused in the sixth, and in the seventh a pending cover keeps 3 of 3 done from counting as
    // complete.
    struct Case {
        bool accessError;
        qint64 total, uploading, waiting, paused, failed, done, coverPending, coverFailed;
        const char* title;
    } cases[] = {
        // An empty access error still counts.
        {true, 3, 1, 0, 0, 0, 0, 0, 0, "无法访问"}, {false, 3, 1, 0, 0, 1, 0, 0, 0, "上传中"},
        {false, 3, 0, 1, 0, 1, 0, 0, 1, "有失败"},  {false, 3, 0, 0, 1, 0, 0, 0, 1, "封面异常"},
        {false, 3, 0, 0, 2, 0, 0, 0, 0, "已暂停"},  {false, 3, 0, 1, 2, 0, 0, 0, 0, "排队中"},
        {false, 3, 0, 0, 0, 0, 3, 1, 0, "排队中"},  {false, 3, 0, 0, 0, 0, 3, 0, 0, "全部完成"},
        {false, 3, 0, 0, 0, 0, 2, 0, 0, "空闲"},    {false, 0, 0, 0, 0, 0, 0, 0, 0, "暂无任务"},
    };
    for (const Case& c : cases) {
        FolderHealthSummary s;
        s.total = c.total;
        s.uploading = c.uploading;
        s.waiting = c.waiting;
        s.paused = c.paused;
        s.failed = c.failed;
        s.done = c.done;
        s.coverPending = c.coverPending;
        s.coverFailed = c.coverFailed;
        if (c.accessError)
            s.accessError = QString();
        EXPECT_EQ(s.statusTitle(), QString::fromUtf8(c.title)) << c.title;
    }
}
