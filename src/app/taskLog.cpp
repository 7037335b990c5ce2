/*
 * Keeps a task's log bounded and turns it into text. Local lines arrive through append, node
 * events through mergeServerEvents, and both trim from the front, which relies on the newest
 * entries standing at the end. Shedding cuts a log down further and strips its replay data. The
 * plain and the masked header share one builder and differ just in the values handed to it, so
 * their layout cannot drift apart.
 */
#include "app/taskLog.h"

#include "system/maskedFileName.h"
#include "system/maskedText.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace quillmer::TaskLog {

namespace {

void keepNewest(QList<TaskLogEntry>& logs)
{
    if (logs.size() > maxEntries)
        logs.remove(0, logs.size() - maxEntries);
}

// Both sides of the comparison build their key here; a change to its form must hold for logged
// entries and incoming events alike.
QString duplicateKey(qint64 ts, const QString& code)
{
    return QString::number(ts) + u'|' + code;
}

} // namespace

void append(SyncTask& task, const TaskLogEntry& entry)
{
    task.logs.append(entry);
    keepNewest(task.logs);
}

bool shed(SyncTask& task, qsizetype keep)
{
    // Reading through a const reference keeps the iterators below from detaching the shared list,
    // so a call that drops nothing copies nothing.
    const QList<TaskLogEntry>& logs = std::as_const(task.logs);
    // With 12 lines and keep 5 this is 7; with 3 lines the difference is -2 and the clamp keeps
    // them all.
    const qsizetype from = std::max<qsizetype>(logs.size() - keep, 0);
    const bool replays = std::any_of(logs.begin() + from, logs.end(),
                                     [](const TaskLogEntry& e) { return e.params || e.curl; });
    // A log short enough is still rewritten if a kept line carries params or curl. A second shed
    // with the same keep finds neither and returns false.
    if (from == 0 && !replays)
        return false;
    QList<TaskLogEntry> kept = logs.mid(from);
    for (TaskLogEntry& entry : kept) {
        entry.params.reset();
        entry.curl.reset();
    }
    // Gives back spare capacity, since the point of shedding is to free memory.
    kept.squeeze();
    task.logs = std::move(kept);
    return true;
}

bool mergeServerEvents(SyncTask& task, const QList<NodeSessionEvent>& events, UuidSource& ids,
                       const std::optional<QList<WrittenName>>& names)
{
    QSet<QString> known;
    for (const TaskLogEntry& entry : task.logs) {
        if (entry.source == TaskLogSource::server)
            known.insert(duplicateKey(entry.serverTs.value_or(0), entry.code));
    }
    bool added = false;
    for (const NodeSessionEvent& event : events) {
        const QString key = duplicateKey(event.ts, event.code);
        if (known.contains(key))
            continue;
        // Recording the key at once also drops a duplicate within the same batch.
        known.insert(key);
        TaskLogEntry entry;
        entry.id = ids.next();
        entry.ts = QDateTime::fromSecsSinceEpoch(event.ts, Qt::UTC);
        entry.source = TaskLogSource::server;
        entry.stage = event.stage;
        entry.code = event.code;
        entry.message = event.message;
        entry.serverTs = event.ts;
        entry.names = names;
        task.logs.append(entry);
        added = true;
    }
    if (!added)
        return false;
    // Event times are whole seconds, so an event at 10 sorts before a client line at 10.4. Equal
    // times keep their order, with the newly added events last. Trimming has to follow the sort,
    // or it would cut by arrival instead of by age.
    std::stable_sort(task.logs.begin(), task.logs.end(),
                     [](const TaskLogEntry& a, const TaskLogEntry& b) { return a.ts < b.ts; });
    keepNewest(task.logs);
    return true;
}

namespace {

// The lines about the task, with the file's name, its path and the error as `shown` gives them.
struct HeaderValues {
    QString fileName;
    QString path;
    std::optional<QString> error;
};

QStringList headerLinesWith(const SyncTask& task, const HeaderValues& shown)
{
    const QString dash = QString(QChar(0x2014));
    qint64 percent = 0;
    // The size check avoids dividing by zero, the cap holds the result at 100, and the cast rounds
    // down: 999 of 1000 bytes shows 99%.
    if (task.sizeBytes >= 1)
        percent = qint64(std::min(double(task.receivedBytes) / double(task.sizeBytes), 1.0) * 100);
    QStringList lines;
    lines << QStringLiteral("file=") + shown.fileName;
    lines << QStringLiteral("path=") + shown.path;
    lines << QStringLiteral("size=") + QString::number(task.sizeBytes);
    lines << QStringLiteral("status=") + rawValue(task.status) + QStringLiteral(" progress=") + QString::number(percent)
            + u'%';
    lines << QStringLiteral("transport=") + task.transportName.value_or(dash) + QStringLiteral(" session=")
            + task.sessionId.value_or(dash);
    if (task.contentHash)
        lines << QStringLiteral("sha256=") + *task.contentHash;
    if (shown.error && !shown.error->isEmpty())
        lines << QStringLiteral("error=") + *shown.error;
    lines << QStringLiteral("--- logs (") + QString::number(task.logs.size()) + QStringLiteral(") ---");
    return lines;
}

} // namespace

QStringList headerLines(const SyncTask& task)
{
    return headerLinesWith(task, {task.fileName, task.localPath, task.error});
}

QStringList maskedHeaderLines(const SyncTask& task, const QList<WrittenName>& names)
{
    std::optional<QString> error = task.error;
    if (error) {
        // The error is a failure text a line wrote too: it is masked as that line is, by the
        // names it was built with.
        const auto wrote = std::find_if(task.logs.rbegin(), task.logs.rend(), [&](const TaskLogEntry& entry) {
            return entry.source == TaskLogSource::client && entry.message == *error && entry.names;
        });
        error = maskedWritten(*error, wrote != task.logs.rend() ? *wrote->names : names);
    }
    // An empty name stays empty instead of going through the mask.
    const auto masked = [](const QString& name, QString (*mask)(const QString&)) {
        return name.isEmpty() ? name : mask(name);
    };
    return headerLinesWith(task,
                           {masked(task.fileName, maskedFileName), masked(task.localPath, maskedFilePath), error});
}

QStringList entryLines(const TaskLogEntry& entry)
{
    QString line = entry.ts.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u' '
        + (entry.source == TaskLogSource::server ? QStringLiteral("server") : QStringLiteral("client")) + u' ';
    if (entry.stage)
        line += u'[' + *entry.stage + QStringLiteral("] ");
    line += entry.code + u' ' + entry.message;
    QStringList lines{line};
    // Params and curl follow on indented lines of their own, so one entry can give up to three
    // lines.
    if (entry.params && !entry.params->isEmpty())
        lines << QStringLiteral("  params: ") + *entry.params;
    if (entry.curl && !entry.curl->isEmpty())
        lines << QStringLiteral("  curl: ") + *entry.curl;
    return lines;
}

QString formattedText(const SyncTask& task)
{
    QStringList lines = headerLines(task);
    for (const TaskLogEntry& entry : task.logs)
        lines << entryLines(entry);
    return lines.join(u'\n');
}

} // namespace quillmer::TaskLog
