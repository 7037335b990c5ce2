/*
 * Checks the rules for a task's log at three levels: the TaskLog functions on a bare SyncTask, a
 * TaskList that trims the logs of finished tasks by their position, and an AppModel that signals
 * and stores log changes. Entries made by the client are appended, node events are merged in by
 * second and code, and both end up in one list sorted by time and capped at 400. The TaskList
 * tests use one task per position around each boundary, then insert a task at the front to move
 * the others across it. The last test reads the stored tasks again after the model has ended.
 */
#include "appFixture.h"

#include "app/taskList.h"
#include "app/taskLog.h"
#include "base/clock.h"
#include "model/localStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

namespace quillmer::test {
namespace {

// Source and serverTs stay at their defaults, which the merge test relies on to see these entries
// as client ones. The message equals the code unless a test replaces it.
TaskLogEntry clientEntry(qint64 secs, const QString& code)
{
    TaskLogEntry e;
    e.id = QUuid::createUuid();
    e.ts = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
    e.code = code;
    e.message = code;
    return e;
}

NodeSessionEvent event(qint64 ts, const QString& code)
{
    return NodeSessionEvent{ts, QStringLiteral("verify"), code, QStringLiteral("m-") + code};
}

TEST(TaskLog, KeepsTheNewestFourHundredEntries)
{
    SyncTask task;
    // Codes 0 to 400 go in, one more than the cap, so only code 0 is dropped and the first entry
    // left is 1.
    for (int i = 0; i < 401; ++i)
        TaskLog::append(task, clientEntry(i, QString::number(i)));
    ASSERT_EQ(task.logs.size(), 400);
    EXPECT_EQ(task.logs.first().code, QStringLiteral("1"));

    // 350 entries and 70 new events make 420: the newest 400 after sorting remain.
    SyncTask merged;
    // Client entries take the even seconds 1000 to 1698 and events the odd seconds 1001 to 1139,
    // so the two interleave. The oldest 20 of the sorted 420 are seconds 1000 to 1019, which
    // leaves 1020 first. Cutting before sorting would give a different first entry.
    for (int i = 0; i < 350; ++i)
        TaskLog::append(merged, clientEntry(1000 + 2 * i, QStringLiteral("c")));
    QList<NodeSessionEvent> events;
    for (int i = 0; i < 70; ++i)
        events.append(event(1001 + 2 * i, QStringLiteral("e") + QString::number(i)));
    ASSERT_TRUE(TaskLog::mergeServerEvents(merged, events, UuidSource::system()));
    ASSERT_EQ(merged.logs.size(), 400);
    EXPECT_TRUE(std::is_sorted(merged.logs.begin(), merged.logs.end(),
                               [](const TaskLogEntry& a, const TaskLogEntry& b) { return a.ts < b.ts; }));
    EXPECT_EQ(merged.logs.first().ts, QDateTime::fromSecsSinceEpoch(1020, Qt::UTC));
    EXPECT_EQ(merged.logs.last().ts, QDateTime::fromSecsSinceEpoch(1698, Qt::UTC));
}

// Only the first tasks of the list are stored; a finished task beyond them keeps the newest lines
// of its log without request replays, so memory does not grow with every upload of a client left
// running. Tasks in the stored part, and tasks not finished (a failure the user reads), keep all.
TEST(TaskList, FinishedTasksBeyondTheStoredListShedTheirLogs)
{
    TempDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    LocalStore store(defaults);
    QList<SyncTask> tasks;
    // Three tasks lie past the stored part, at indices maxTasks to maxTasks + 2, so each can
    // finish in its own way. All start as uploading, so no log is due for trimming until a test
    // step finishes its task.
    for (qsizetype i = 0; i < LocalStore::maxTasks + 3; ++i) {
        SyncTask task;
        task.id = QUuid::createUuid();
        task.status = SyncTaskStatus::uploading;
        for (int j = 0; j < 30; ++j) {
            TaskLogEntry entry = clientEntry(j, QStringLiteral("line%1").arg(j));
            entry.params = QStringLiteral("session_id=s");
            entry.curl = QStringLiteral("curl -X PUT https://node/chunk");
            task.logs.append(entry);
        }
        tasks.append(task);
    }
    TaskList list(store, Clock::system(), tasks, {});
    // Changes the status through commit, the step after which trimming is expected, and returns a
    // copy of the task as the list now holds it. An index in tasks equals the position in the list
    // only until insertFront runs; after that, tasks must be looked up by id.
    const auto finish = [&](qsizetype index, SyncTaskStatus status) {
        list.commit(tasks.at(index).id, [status](SyncTask& t) { t.status = status; });
        return *list.find(tasks.at(index).id);
    };
    const auto withReplay = [](const SyncTask& t) {
        // Counts an entry if either replay field is set, so a result of 0 proves that both were
        // cleared on every line kept.
        return std::count_if(t.logs.begin(), t.logs.end(), [](const TaskLogEntry& e) { return e.params || e.curl; });
    };

    const SyncTask beyond = finish(LocalStore::maxTasks + 1, SyncTaskStatus::success);
    ASSERT_EQ(beyond.logs.size(), TaskLog::keptWhenShed);
    EXPECT_EQ(beyond.logs.first().code, QStringLiteral("line25"));
    EXPECT_EQ(beyond.logs.last().code, QStringLiteral("line29"));
    EXPECT_EQ(withReplay(beyond), 0);
    EXPECT_EQ(finish(LocalStore::maxTasks + 2, SyncTaskStatus::skipped).logs.size(), TaskLog::keptWhenShed);

    // The boundary is tested from both sides: index maxTasks - 1 is the last stored position and
    // keeps everything although it finished, while maxTasks is the first one past it and keeps
    // everything because it failed.
    const SyncTask stored = finish(LocalStore::maxTasks - 1, SyncTaskStatus::success);
    EXPECT_EQ(stored.logs.size(), 30);
    EXPECT_EQ(withReplay(stored), 30);
    const SyncTask failed = finish(LocalStore::maxTasks, SyncTaskStatus::failed);
    EXPECT_EQ(failed.logs.size(), 30);

    // A new task pushes the last stored one (finished) out of the stored part: it sheds too.
    SyncTask fresh;
    fresh.id = QUuid::createUuid();
    // Every task moves down by one: the finished one goes from maxTasks - 1 to maxTasks and is
    // trimmed without a commit of its own, and the failed one moves to maxTasks + 1 with its log
    // intact.
    list.insertFront(fresh);
    EXPECT_EQ(list.find(stored.id)->logs.size(), TaskLog::keptWhenShed);
    EXPECT_EQ(list.find(failed.id)->logs.size(), 30);
}

// The shed logs are bounded too: only so many finished tasks past the stored part keep their few
// lines; a client that uploads for days holds none for the tasks after them.
TEST(TaskList, OnlySoManyFinishedTasksKeepAShedLog)
{
    TempDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    LocalStore store(defaults);
    // First position whose finished task keeps no lines. The range from maxTasks up to end - 1 may
    // keep a trimmed log, and index end - 2 lies in it only if shedLogTasks is at least 2.
    const qsizetype end = LocalStore::maxTasks + TaskLog::shedLogTasks;
    QList<SyncTask> tasks;
    for (qsizetype i = 0; i < end + 2; ++i) {
        SyncTask task;
        task.id = QUuid::createUuid();
        // This task starts out finished with all eight lines. That it still has eight when it
        // later turns failed shows that neither building the list nor finishing its neighbours
        // trims it.
        task.status = i == end - 1 ? SyncTaskStatus::success : SyncTaskStatus::uploading;
        for (int j = 0; j < 8; ++j)
            task.logs.append(clientEntry(j, QStringLiteral("line%1").arg(j)));
        tasks.append(task);
    }
    TaskList list(store, Clock::system(), tasks, {});
    const auto finish = [&](qsizetype index, SyncTaskStatus status) {
        list.commit(tasks.at(index).id, [status](SyncTask& t) { t.status = status; });
        return list.find(tasks.at(index).id)->logs.size();
    };

    EXPECT_EQ(finish(end - 2, SyncTaskStatus::success), TaskLog::keptWhenShed);
    EXPECT_EQ(finish(end, SyncTaskStatus::success), 0);
    EXPECT_EQ(finish(end + 1, SyncTaskStatus::skipped), 0);
    // A failure keeps its whole log wherever it stands.
    EXPECT_EQ(finish(end - 1, SyncTaskStatus::failed), 8);

    // A new task pushes the last one that keeps a shed log past them: its lines go.
    list.commit(tasks.at(end - 1).id, [](SyncTask& t) { t.status = SyncTaskStatus::success; });
    ASSERT_EQ(list.find(tasks.at(end - 1).id)->logs.size(), TaskLog::keptWhenShed);
    SyncTask fresh;
    fresh.id = QUuid::createUuid();
    // The task at end - 1 moves to end and loses its remaining lines, while the one at end - 2
    // moves to end - 1, the last position that still keeps them.
    list.insertFront(fresh);
    EXPECT_TRUE(list.find(tasks.at(end - 1).id)->logs.isEmpty());
    EXPECT_EQ(list.find(tasks.at(end - 2).id)->logs.size(), TaskLog::keptWhenShed);
}

TEST(TaskLog, MergesEachNodeEventOnceInTimeOrder)
{
    SyncTask task;
    TaskLog::append(task, clientEntry(20, QStringLiteral("stage")));
    TaskLogEntry oldServer = clientEntry(0, QStringLiteral("zero"));
    oldServer.source = TaskLogSource::server; // without serverTs: its key is "0|zero"
    TaskLog::append(task, oldServer);

    // The events arrive out of order, with one repeated inside the batch and one already in the
    // log. Four events therefore add only two entries, hash at 10 and stage at 20, to the two
    // already there.
    const QList<NodeSessionEvent> events = {event(20, QStringLiteral("stage")), event(10, QStringLiteral("hash")),
                                            event(10, QStringLiteral("hash")), event(0, QStringLiteral("zero"))};
    ASSERT_TRUE(TaskLog::mergeServerEvents(task, events, UuidSource::system()));
    QStringList order;
    for (const TaskLogEntry& e : task.logs)
        order << QString::number(e.ts.toSecsSinceEpoch()) + u'/' + rawValue(e.source) + u'/' + e.code;
    // A server event with the same second and code as a client entry still comes in, after it.
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("0/server/zero"), QStringLiteral("10/server/hash"),
                           QStringLiteral("20/client/stage"), QStringLiteral("20/server/stage")}));
    EXPECT_EQ(task.logs[1].serverTs, 10);
    EXPECT_EQ(task.logs[1].stage, QStringLiteral("verify"));

    const QList<TaskLogEntry> before = task.logs;
    // Merging the same batch again must report no change and leave the list equal to the copy,
    // since callers use the result to decide whether to save.
    EXPECT_FALSE(TaskLog::mergeServerEvents(task, events, UuidSource::system()));
    EXPECT_EQ(task.logs, before);
}

TEST(TaskLog, ReadsEventTimesAsWholeSecondsSince1970)
{
    SyncTask task;
    // A present-day value tells the units apart: the same number read as milliseconds would land
    // in January 1970.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    TaskLog::mergeServerEvents(task, {event(now, QStringLiteral("x"))}, UuidSource::system());
    EXPECT_EQ(task.logs.first().ts.toSecsSinceEpoch(), now);
}

TEST(TaskLog, RendersThePlainTextACopyGets)
{
    SyncTask task;
    task.fileName = QStringLiteral("v.mp4");
    task.localPath = QStringLiteral("/m/v.mp4");
    task.sizeBytes = 200;
    task.receivedBytes = 150;
    task.status = SyncTaskStatus::uploading;
    task.contentHash = QStringLiteral("ff");
    TaskLogEntry call = clientEntry(100, QStringLiteral("http_call"));
    call.stage = QStringLiteral("http");
    call.message = QStringLiteral("GET /x");
    call.params = QStringLiteral("a=1");
    call.curl = QStringLiteral("curl 'https://x'");
    task.logs = {call};
    // The text shows local time although the entry holds UTC, so the expected string is converted
    // here too and the test passes in any time zone.
    const QString time = call.ts.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // 150 of 200 bytes gives 75%. The unset transport and session appear as dashes, and the text
    // ends without a line break.
    EXPECT_EQ(TaskLog::formattedText(task),
              QStringLiteral("file=v.mp4\npath=/m/v.mp4\nsize=200\nstatus=uploading progress=75%\n"
                             "transport=\u2014 session=\u2014\nsha256=ff\n--- logs (1) ---\n")
                  + time + QStringLiteral(" client [http] http_call GET /x\n  params: a=1\n  curl: curl 'https://x'"));

    const struct {
        qint64 size, received;
        // A size of 0 must give 0% rather than divide by zero, and 25 of 10 bytes, which would be
        // 250%, is capped at 100%.
        const char* progress;
    } cases[] = {{0, 10, "progress=0%"}, {10, 25, "progress=100%"}};
    for (const auto& c : cases) {
        task.sizeBytes = c.size;
        task.receivedBytes = c.received;
        EXPECT_TRUE(TaskLog::formattedText(task).contains(QLatin1String(c.progress))) << c.progress;
    }
}

TEST(AppModelTaskLog, SavesAMergeOnlyWhenItBroughtSomethingNew)
{
    AppFixture f;
    SyncTask task;
    task.id = QUuid::createUuid();
    task.localPath = QStringLiteral("/m/v.mp4");
    f.storeTasks({task});
    AppModel& model = f.makeModel();
    // The spy is attached after the model is made, so signals from start-up are not counted. Of
    // the three merges only the first adds an entry; the repeated and the empty batch must stay
    // silent.
    QSignalSpy rows(&model, &AppModel::taskChanged);
    const QList<NodeSessionEvent> events = {event(5, QStringLiteral("a"))};
    model.mergeServerEvents(task.id, events);
    model.mergeServerEvents(task.id, events);
    model.mergeServerEvents(task.id, {});
    EXPECT_EQ(rows.size(), 1);
    model.appendLog(task.id, QStringLiteral("upload"), QStringLiteral("note"), QStringLiteral("hello"));
    ASSERT_EQ(model.task(task.id)->logs.size(), 2);
    EXPECT_EQ(model.task(task.id)->logs.last().source, TaskLogSource::client);
    model.clearTaskLogs(task.id);
    EXPECT_TRUE(model.task(task.id)->logs.isEmpty());
    // The model is ended first and a new LocalStore then reads the tasks, so the check covers what
    // was saved and not what the model held in memory.
    f.endModel();
    EXPECT_TRUE(LocalStore(f.defaults()).loadTasks().first().logs.isEmpty());
}

} // namespace
} // namespace quillmer::test
