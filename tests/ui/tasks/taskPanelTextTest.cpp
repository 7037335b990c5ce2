// The rules of the task panels: log colours and lines, the detail sheet's texts and cover
// offers, the side panel's selection, and the copy hint's clearing.
#include "taskFactory.h"

#include "ui/kit/copyHint.h"
#include "ui/kit/uiTone.h"
#include "ui/tasks/taskDetailText.h"
#include "ui/tasks/taskInspectorText.h"
#include "ui/tasks/taskLogText.h"

#include <QTest>

#include <limits>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

using test::makeTask;
using Tone = UiTone::Role;

// Each row pairs a log code with the tone codeTone must return. The near misses fix the rule: "ok"
// counts as a separate word between "_" or "-", so "cover_ok" is green while "token_expired" and
// "broken" are not. Case matters ("OK" stays accent), and "success" is green as the whole code but
// not as the tail of "cover_success". Failure words are looser: "errors_seen" is red although the
// word there is "errors".
TEST(TaskLogText, CodeColoursMatchSuccessWordsNotLetters)
{
    const QList<std::pair<QString, Tone>> cases{
        {"ok", Tone::green},
        {"cover_ok", Tone::green},
        {"cover_node_ok", Tone::green},
        {"chunk-ok", Tone::green},
        {"success", Tone::green},
        {"landed", Tone::green},
        {"already_present", Tone::green},
        // Letters "ok" inside another word are no success.
        {"token_expired", Tone::accent},
        {"mfa_pending_token", Tone::accent},
        {"broken", Tone::accent},
        {"OK", Tone::accent},
        {"cover_success", Tone::accent},
        // Failures win over everything.
        {"upload_failed", Tone::red},
        {"ok_error", Tone::red},
        {"hash_mismatch", Tone::red},
        {"errors_seen", Tone::red},
        {"negotiate", Tone::accent},
        {"", Tone::accent},
    };
    // The code is printed on a mismatch, because the two tones alone would not tell which row
    // failed.
    for (const auto& [code, tone] : cases)
        EXPECT_EQ(TaskLogText::codeTone(code), tone) << code.toStdString();
}

// Covers the copied text of one log entry, then the three questions the log section asks of a
// task: whether it has a node session, whether it is API-only, and what may be copied or cleared.
TEST(TaskLogText, PlainLineAndSessionRules)
{
    TaskLogEntry e;
    e.ts = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    e.source = TaskLogSource::server;
    e.code = QStringLiteral("http_call");
    e.message = QStringLiteral("GET /x");
    // The expected time goes through the same local conversion as the log line, so the test holds
    // in every time zone of the machine running it.
    const QString when = e.ts.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(TaskLogText::plainLine(e), when + QStringLiteral(" server http_call GET /x"));
    // Unset and empty differ for the stage. Left unset it leaves no trace in the line above, but
    // set to an empty string it still prints its brackets as "[]". Empty params add no "params:"
    // line.
    e.stage = QString();
    e.params = QString();
    EXPECT_EQ(TaskLogText::plainLine(e), when + QStringLiteral(" server [] http_call GET /x"));
    e.stage = QStringLiteral("http");
    e.params = QStringLiteral("a=1");
    e.curl = QStringLiteral("curl -X GET 'https://h/x'");
    EXPECT_EQ(TaskLogText::plainLine(e),
              when + QStringLiteral(" server [http] http_call GET /x\nparams: a=1\ncurl: curl -X GET 'https://h/x'"));
    EXPECT_EQ(TaskLogText::timeText(e.ts), e.ts.toLocalTime().toString(QStringLiteral("HH:mm:ss")));

    struct Case {
        std::optional<QString> session;
        std::optional<QString> transport;
        bool hasSession;
        bool apiOnly;
    };
    // A node session needs both a session id and a transport other than exactly "api"; "API" or a
    // missing transport still counts as one. API-only looks at the transport alone, so the last
    // row is API-only without having a session.
    const QList<Case> cases{
        {QStringLiteral("s"), QStringLiteral("api"), false, true},
        {QStringLiteral("s"), QStringLiteral("API"), true, false},
        {QStringLiteral("s"), std::nullopt, true, false},
        {QStringLiteral("s"), QStringLiteral("quic"), true, false},
        {std::nullopt, QStringLiteral("quic"), false, false},
        {std::nullopt, QStringLiteral("api"), false, true},
    };
    for (const Case& c : cases) {
        SyncTask t = makeTask(QStringLiteral("a.mp4"));
        t.sessionId = c.session;
        t.transportName = c.transport;
        EXPECT_EQ(TaskLogText::hasNodeSession(t), c.hasSession);
        EXPECT_EQ(TaskLogText::isApiOnly(t), c.apiOnly);
        EXPECT_EQ(TaskLogText::emptyText(t),
                  c.apiOnly ? QStringLiteral("暂无日志（重新上传后将记录 hash / check / 进度）")
                            : QStringLiteral("暂无日志"));
    }

    // Copying is allowed once there is an error with text, even without log entries; an unset or
    // empty error is not enough. Clearing depends on the entries alone, so the same error leaves
    // canClear false until one is appended.
    SyncTask t = makeTask(QStringLiteral("a.mp4"));
    EXPECT_FALSE(TaskLogText::canCopy(t));
    t.error = QString();
    EXPECT_FALSE(TaskLogText::canCopy(t));
    t.error = QStringLiteral("节点拒绝");
    EXPECT_TRUE(TaskLogText::canCopy(t));
    EXPECT_FALSE(TaskLogText::canClear(t));
    t.logs.append(e);
    EXPECT_TRUE(TaskLogText::canClear(t));
}

TEST(TaskDetailText, StagesChunksHashesAndAssetFields)
{
    using namespace TaskDetailText;
    // Known stages are translated by exact match. An unknown one is shown as it came, which is why
    // "Verify" with a capital is not translated, and a missing stage becomes a dash.
    EXPECT_EQ(serverStageText(std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(serverStageText(QStringLiteral("verify")), QStringLiteral("校验中"));
    EXPECT_EQ(serverStageText(QStringLiteral("move")), QStringLiteral("落盘中"));
    EXPECT_EQ(serverStageText(QStringLiteral("enqueue")), QStringLiteral("入队中"));
    EXPECT_EQ(serverStageText(QStringLiteral("transfer")), QStringLiteral("传输中"));
    EXPECT_EQ(serverStageText(QStringLiteral("Verify")), QStringLiteral("Verify"));

    SyncTask t = makeTask(QStringLiteral("a.mp4"), SyncTaskStatus::uploading, 10ll << 20);
    EXPECT_EQ(chunkTotal(t), std::nullopt);
    EXPECT_EQ(chunkText(t), QStringLiteral("—"));
    // A chunk size of zero must read like an unset one, since dividing the file size by it is
    // undefined.
    t.chunkSize = 0;
    EXPECT_EQ(chunkText(t), QStringLiteral("—"));
    // The count rounds up: 10 MiB in chunks of 4 MiB is 2.5, so 3 chunks with the last one short.
    // The 8 MiB size below divides evenly and must give 2, not 3.
    t.chunkSize = 4ll << 20;
    t.confirmedChunks = 1;
    EXPECT_EQ(chunkTotal(t), 3);
    EXPECT_EQ(chunkText(t), QStringLiteral("1/3 · 每片 ") + byteSize(4ll << 20));
    t.sizeBytes = 8ll << 20;
    EXPECT_EQ(chunkTotal(t), 2);
    // A size near the largest integer does not overflow the rounding.
    t.sizeBytes = std::numeric_limits<qint64>::max();
    // The usual round-up, size + chunk - 1 before dividing, would pass the largest qint64 here.
    // The size is odd, so halving it leaves a remainder of 1 and the expected count is the
    // quotient plus one.
    t.chunkSize = 2;
    EXPECT_EQ(chunkTotal(t), std::numeric_limits<qint64>::max() / 2 + 1);
    // Sizes read as the file browser writes them, in Chinese below a kilobyte too.
    const QList<std::pair<qint64, QString>> sizes{
        {0, "0 字节"}, {999, "999 字节"}, {1000, "1 KB"}, {4ll << 20, "4.2 MB"}, {10'500'000, "10.5 MB"}};
    // The units are decimal: 4 MiB is 4,194,304 bytes and reads "4.2 MB", and the step to KB comes
    // at 1000, not 1024. A whole value drops its decimal, as in "1 KB".
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(byteSize(bytes), text) << bytes;

    // At most 16 characters of the hash are kept. The ellipsis is added even to a hash shorter
    // than that, so "abc" becomes "abc…".
    EXPECT_EQ(hashText(std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(hashText(QStringLiteral("abc")), QStringLiteral("abc…"));
    EXPECT_EQ(hashText(QStringLiteral("0123456789abcdef0123")), QStringLiteral("0123456789abcdef…"));

    EXPECT_EQ(kindText(1), QStringLiteral("长视频"));
    EXPECT_EQ(kindText(2), QStringLiteral("短视频"));
    EXPECT_EQ(kindText(3), QStringLiteral("—"));
    EXPECT_EQ(kindText(std::nullopt), QStringLiteral("—"));

    // For the content hash, being set is what counts: an empty one already moves the state from
    // waiting to hashOnly and offers a re-check. The asset number must also have text, so an empty
    // one leaves the state at hashOnly.
    SyncTask a = makeTask(QStringLiteral("a.mp4"));
    EXPECT_EQ(resolveState(a), ResolveState::waiting);
    a.contentHash = QString();
    EXPECT_EQ(resolveState(a), ResolveState::hashOnly);
    EXPECT_TRUE(offersRecheck(a));
    a.assetNo = QString();
    EXPECT_EQ(resolveState(a), ResolveState::hashOnly);
    a.assetNo = QStringLiteral("A-7");
    EXPECT_EQ(resolveState(a), ResolveState::resolved);
    EXPECT_EQ(episodeText(a), QString());
    a.episodeNo = 12;
    EXPECT_EQ(episodeText(a), QStringLiteral(" · 第12集"));
    // The series reference prefers the series number, falls back to the numeric id, and ends at a
    // dash when neither is set.
    EXPECT_EQ(seriesRefText(a), QStringLiteral("—"));
    a.seriesId = 7;
    EXPECT_EQ(seriesRefText(a), QStringLiteral("7"));
    a.seriesNo = QStringLiteral("S-5");
    EXPECT_EQ(seriesRefText(a), QStringLiteral("S-5"));
    EXPECT_EQ(distributionText(a), QStringLiteral("尚未分发"));

    // The folder is found by its id in the list passed in. Without an incoming path the line shows
    // a dash in its place, and when the folder is not in the list there is no line at all.
    SyncFolder folder;
    folder.id = QUuid::createUuid();
    folder.targetCategory = QStringLiteral("duanju");
    a.folderId = folder.id;
    EXPECT_EQ(localTargetLine(a, {folder}), QStringLiteral("本地目标：— · 短剧（duanju）"));
    folder.targetIncomingRelPath = QStringLiteral("incoming/a");
    EXPECT_EQ(localTargetLine(a, {folder}), QStringLiteral("本地目标：incoming/a · 短剧（duanju）"));
    EXPECT_EQ(localTargetLine(a, {}), std::nullopt);
}

// Which cover actions the header and the assets section offer, by video and cover state.
TEST(TaskDetailText, CoverOffersByState)
{
    using namespace TaskDetailText;
    // The five flags follow from three facts. Change needs a delivered video (success or skipped).
    // The row needs a cover file or a cover state other than none. The paired retry needs a file
    // and a state of failed, pending or skipped. The header retry needs both the paired retry and
    // a delivered video, and add needs a delivered video without a cover row.
    struct Case {
        SyncTaskStatus status;
        std::optional<QString> cover;
        CoverAssetStatus coverStatus;
        bool change, retry, row, retryPaired, add;
    };
    const QString file = QStringLiteral("/m/c.jpg");
    const QList<Case> cases{
        {SyncTaskStatus::success, file, CoverAssetStatus::failed, true, true, true, true, false},
        {SyncTaskStatus::skipped, file, CoverAssetStatus::pending, true, true, true, true, false},
        {SyncTaskStatus::uploading, file, CoverAssetStatus::skipped, false, false, true, true, false},
        {SyncTaskStatus::success, file, CoverAssetStatus::success, true, false, true, false, false},
        {SyncTaskStatus::failed, file, CoverAssetStatus::uploading, false, false, true, false, false},
        // A failed cover whose file is gone: the row stays, no retry of nothing.
        {SyncTaskStatus::success, std::nullopt, CoverAssetStatus::failed, true, false, true, false, false},
        {SyncTaskStatus::success, QString(), CoverAssetStatus::pending, true, false, true, false, false},
        {SyncTaskStatus::success, std::nullopt, CoverAssetStatus::none, true, false, false, false, true},
        {SyncTaskStatus::uploading, std::nullopt, CoverAssetStatus::none, false, false, false, false, false},
        {SyncTaskStatus::waiting, QString(), CoverAssetStatus::none, false, false, false, false, false},
    };
    // A new task per row keeps one case from leaking into the next, and the printed index names
    // the failing row.
    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SyncTask t = makeTask(QStringLiteral("a.mp4"), c.status);
        t.coverLocalPath = c.cover;
        t.coverStatus = c.coverStatus;
        EXPECT_EQ(offersChangeCover(t), c.change) << i;
        EXPECT_EQ(offersRetryCover(t), c.retry) << i;
        EXPECT_EQ(showsCoverRow(t), c.row) << i;
        EXPECT_EQ(offersRetryPairedCover(t), c.retryPaired) << i;
        EXPECT_EQ(offersAddCover(t), c.add) << i;
    }
    // With no cover recorded the two panels fall back to different names, "cover" in the sheet and
    // "cover.jpg" in the side panel.
    SyncTask t = makeTask(QStringLiteral("a.mp4"));
    EXPECT_EQ(coverRowName(t), QStringLiteral("cover"));
    EXPECT_EQ(TaskInspectorText::coverName(t), QStringLiteral("cover.jpg"));
}

TEST(TaskInspectorText, SelectionSummaryAndUploadTitle)
{
    using namespace TaskInspectorText;
    struct Case {
        std::optional<QString> cover;
        bool video, coverTicked;
        QString summary, title;
        bool enabled;
    };
    const QString file = QStringLiteral("/m/c.jpg");
    // The second number counts the files that exist, two with a cover and one without; the first
    // counts those that are also ticked. The title names the ticked kinds, and with nothing ticked
    // it becomes a request to tick something and the upload is disabled.
    const QList<Case> cases{
        {file, true, true, "已选 2/2", "上传选中的文件（视频+封面）", true},
        {file, true, false, "已选 1/2", "上传选中的文件（视频）", true},
        {file, false, true, "已选 1/2", "上传选中的文件（封面）", true},
        {file, false, false, "已选 0/2", "请勾选文件", false},
        // An empty cover path is no cover: its tick counts for nothing.
        {QString(), false, true, "已选 0/1", "请勾选文件", false},
        {QString(), true, true, "已选 1/1", "上传选中的文件（视频）", true},
        {std::nullopt, true, true, "已选 1/1", "上传选中的文件（视频）", true},
    };
    for (const Case& c : cases) {
        SyncTask t = makeTask(QStringLiteral("a.mp4"));
        t.coverLocalPath = c.cover;
        t.includeVideo = c.video;
        t.includeCover = c.coverTicked;
        const Selection s = selection(t);
        EXPECT_EQ(summary(s), c.summary);
        EXPECT_EQ(uploadTitle(s), c.title);
        EXPECT_EQ(canUpload(s), c.enabled);
    }

    // A size of zero must give 0% instead of dividing by it.
    SyncTask t = makeTask(QStringLiteral("a.mp4"), SyncTaskStatus::uploading, 0);
    EXPECT_EQ(videoStatus(t), QStringLiteral("0B/0B (0%)"));
    // These sizes are binary and short, unlike byteSize in the detail sheet: 1024 of 2048 bytes
    // reads "1.0K/2.0K (50%)".
    t.sizeBytes = 2048;
    t.receivedBytes = 1024;
    EXPECT_EQ(videoStatus(t), QStringLiteral("1.0K/2.0K (50%)"));
    // Pausing wins over the running progress, although the status is still uploading.
    t.paused = true;
    EXPECT_EQ(videoStatus(t), QStringLiteral("已暂停"));
    EXPECT_EQ(TaskRowText::statusTone(t), Tone::accent);
    t.paused = false;
    t.status = SyncTaskStatus::success;
    EXPECT_EQ(videoStatus(t), QStringLiteral("已上传"));
    t.status = SyncTaskStatus::skipped;
    EXPECT_EQ(videoStatus(t), QStringLiteral("秒传"));
}

// A flashed hint clears itself only while it is still the text it set: a later text (even the
// same words) is not wiped by an earlier timer.
TEST(CopyHint, ClearsOnlyTheTextItSet)
{
    // Timers of 1.6 s with 0.4 s of room either side of every check, for a loaded machine.
    CopyHint hint;
    hint.setClearDelayMs(1600);
    // qWaitFor keeps the event loop running while it polls, which the hint's timer needs in order
    // to fire. It gives up after 4 s, well past the 1.6 s delay.
    const auto cleared = [&hint] { return QTest::qWaitFor([&hint] { return !hint.text().has_value(); }, 4000); };

    hint.flash(QStringLiteral("已复制 3 条"));
    // The second flash comes at 0.8 s and the check at 2.0 s. By then the first timer (due at 1.6
    // s) has passed and the second (due at 2.4 s) is still pending.
    QTest::qWait(800);
    hint.flash(QStringLiteral("已复制 curl"));
    QTest::qWait(1200); // the first timer has fired, the second has not
    EXPECT_EQ(hint.text(), QStringLiteral("已复制 curl"));
    EXPECT_TRUE(cleared());

    // A text that stays (a re-check's answer) outlives an earlier copy's timer.
    hint.flash(QStringLiteral("已复制 3 条"));
    QTest::qWait(800);
    // set replaces the text without a clearing of its own, so at the check 2.0 s after the flash
    // only a leftover timer could have removed it.
    hint.set(QStringLiteral("对账完成"));
    QTest::qWait(1200);
    EXPECT_EQ(hint.text(), QStringLiteral("对账完成"));

    // The same words copied again get their own two seconds.
    hint.flash(QStringLiteral("已复制 3 条"));
    QTest::qWait(800);
    // Comparing the words alone could not tell this text from the one before it, so the earlier
    // timer has to be tied to its own flash and not to the string.
    hint.flash(QStringLiteral("已复制 3 条"));
    QTest::qWait(1200);
    EXPECT_EQ(hint.text(), QStringLiteral("已复制 3 条"));
    EXPECT_TRUE(cleared());
}

} // namespace
} // namespace quillmer
