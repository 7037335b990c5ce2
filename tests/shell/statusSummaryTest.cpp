/*
 * Checks the pure functions that turn a task list into the tray title, the summary line and the
 * speed total, and that decide which tasks the bulk commands touch. No model or server is
 * involved: each test builds bare tasks and compares the results directly. The table covers which
 * state the summary reports first, while the later tests pin down clamping, rounding and the part
 * played by the paused flag.
 */
#include "shell/statusSummary.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillmer::test {
namespace {

// Leaves id and path unset, because the results checked here depend on status, speed and flag
// alone.
SyncTask task(SyncTaskStatus status, double speed = 0, bool paused = false)
{
    SyncTask t;
    t.status = status;
    t.speedBps = speed;
    t.paused = paused;
    return t;
}

using S = SyncTaskStatus;

struct Case {
    const char* name;
    bool signedIn;
    QList<SyncTask> tasks;
    int folders;
    // Empty when nothing moves; otherwise it starts with a space, so it can follow the icon or the
    // program name directly.
    QString title;
    QString summary;
};

TEST(StatusSummaryTest, TitleAndSummaryFollowTheQueue)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The negative speed in the second case adds nothing, yet its task is still counted: three
    // uploading at 1572864 bytes per second, or 1.5M/s. Finished counts include skipped tasks, so
    // two successes and one skip give 3, and waiting tasks hide a failed one. The huge total is
    // held at about 2^63 bytes, and divided by 2^30 that gives 8589934592.00G.
    const QList<Case> cases{
        {"idle with folders", true, {}, 2, "", "空闲 · 任务 0 · 文件夹 2"},
        {"three uploading, one negative",
         true,
         {task(S::uploading, 1048576), task(S::uploading, 524288), task(S::uploading, -5)},
         0,
         " 1.5M/s",
         "上传中 3 · 1.5M/s"},
        {"hashing at no speed", true, {task(S::hashing, 0)}, 0, " …", "上传中 1 · …"},
        {"verifying and finalizing move",
         true,
         {task(S::verifying, 2048), task(S::finalizing)},
         0,
         " 2.0K/s",
         "上传中 2 · 2.0K/s"},
        {"uploading but paused", true, {task(S::uploading, 999, true)}, 0, "", "空闲 · 任务 1 · 文件夹 0"},
        {"waiting before failed",
         true,
         {task(S::waiting), task(S::waiting), task(S::failed), task(S::success), task(S::success), task(S::skipped)},
         1,
         "",
         "排队 2 · 完成 3"},
        {"failed, also when paused",
         true,
         {task(S::failed, 0, true), task(S::success), task(S::success), task(S::skipped)},
         1,
         "",
         "失败 1 · 完成 3"},
        {"paused waiting does not queue", true, {task(S::waiting, 0, true)}, 3, "", "空闲 · 任务 1 · 文件夹 3"},
        {"signed out while moving", false, {task(S::uploading, 4096)}, 1, " 4.0K/s", "quillmer · 未登录"},
        // A speed that is not finite is no measurement, as the window title's badge has it.
        {"not-a-number speed counts as none", true, {task(S::uploading, nan)}, 0, " …", "上传中 1 · …"},
        {"infinite speed counts as none", true, {task(S::uploading, inf)}, 0, " …", "上传中 1 · …"},
        {"infinite beside a measured speed",
         true,
         {task(S::uploading, inf), task(S::uploading, 1048576)},
         0,
         " 1.0M/s",
         "上传中 2 · 1.0M/s"},
        // A huge total is held at the largest 64-bit count instead of overflowing.
        {"huge total",
         true,
         {task(S::uploading, 1e300), task(S::hashing, 1e300)},
         0,
         " 8589934592.00G/s",
         "上传中 2 · 8589934592.00G/s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The title takes no sign-in state, so the signed-out case still shows 4.0K/s there while
        // its summary says only that nobody is signed in.
        EXPECT_EQ(StatusSummary::buttonTitle(c.tasks), c.title);
        EXPECT_EQ(StatusSummary::summaryLine(c.signedIn, c.tasks, c.folders), c.summary);
    }
}

TEST(StatusSummaryTest, SpeedTotalIsClampedBeforeConversion)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(StatusSummary::movingSpeed({task(S::uploading, inf)}), 0);
    // 9.3e18 lies above the largest qint64, about 9.22e18. Converting such a double directly is
    // undefined behaviour in C++, so the limit has to be applied first.
    EXPECT_EQ(StatusSummary::movingSpeed({task(S::uploading, 9.3e18)}), std::numeric_limits<qint64>::max());
    // The sum is taken before the fraction is dropped: 1.9 + 0.2 = 2.1 gives 2, whereas truncating
    // each speed first would give 1.
    EXPECT_EQ(StatusSummary::movingSpeed({task(S::uploading, 1.9), task(S::hashing, 0.2)}), 2);
    // Negative infinity counts as no speed, and the waiting task's 500 is left out because waiting
    // is not moving.
    EXPECT_EQ(StatusSummary::movingSpeed({task(S::uploading, -inf), task(S::waiting, 500)}), 0);
}

TEST(StatusSummaryTest, PauseAllOnlyCountsWhatPausingTouches)
{
    // Pausing all touches uploading, hashing and waiting tasks; verifying and finalizing run on.
    for (S status : {S::uploading, S::hashing, S::waiting})
        EXPECT_TRUE(StatusSummary::isPausable(task(status))) << int(status);
    for (S status : {S::verifying, S::finalizing, S::paused, S::failed, S::success, S::skipped})
        EXPECT_FALSE(StatusSummary::isPausable(task(status))) << int(status);
    // The flag overrides the status: a flagged upload is already paused, so it cannot be paused
    // again but can be resumed, as checked below.
    EXPECT_FALSE(StatusSummary::isPausable(task(S::uploading, 0, true)));
    // Resuming all clears the flag; a paused status without it is left as it is.
    EXPECT_FALSE(StatusSummary::isResumable(task(S::paused)));
    EXPECT_TRUE(StatusSummary::isResumable(task(S::paused, 0, true)));
    EXPECT_TRUE(StatusSummary::isResumable(task(S::uploading, 0, true)));
    EXPECT_FALSE(StatusSummary::isResumable(task(S::failed)));
}

} // namespace
} // namespace quillmer::test
