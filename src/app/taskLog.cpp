#include "app/taskLog.h"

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
    const QList<TaskLogEntry>& logs = std::as_const(task.logs);
    const qsizetype from = std::max<qsizetype>(logs.size() - keep, 0);
    const bool replays = std::any_of(logs.begin() + from, logs.end(),
                                     [](const TaskLogEntry& e) { return e.params || e.curl; });
    if (from == 0 && !replays)
        return false;
    QList<TaskLogEntry> kept = logs.mid(from);
    for (TaskLogEntry& entry : kept) {
        entry.params.reset();
        entry.curl.reset();
    }
    kept.squeeze();
    task.logs = std::move(kept);
    return true;
}

bool mergeServerEvents(SyncTask& task, const QList<NodeSessionEvent>& events, UuidSource& ids)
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
        known.insert(key);
        TaskLogEntry entry;
        entry.id = ids.next();
        entry.ts = QDateTime::fromSecsSinceEpoch(event.ts, Qt::UTC);
        entry.source = TaskLogSource::server;
        entry.stage = event.stage;
        entry.code = event.code;
        entry.message = event.message;
        entry.serverTs = event.ts;
        task.logs.append(entry);
        added = true;
    }
    if (!added)
        return false;
    std::stable_sort(task.logs.begin(), task.logs.end(),
                     [](const TaskLogEntry& a, const TaskLogEntry& b) { return a.ts < b.ts; });
    keepNewest(task.logs);
    return true;
}

QStringList headerLines(const SyncTask& task)
{
    const QString dash = QString(QChar(0x2014));
    qint64 percent = 0;
    if (task.sizeBytes >= 1)
        percent = qint64(std::min(double(task.receivedBytes) / double(task.sizeBytes), 1.0) * 100);
    QStringList lines;
    lines << QStringLiteral("file=") + task.fileName;
    lines << QStringLiteral("path=") + task.localPath;
    lines << QStringLiteral("size=") + QString::number(task.sizeBytes);
    lines << QStringLiteral("status=") + rawValue(task.status) + QStringLiteral(" progress=") + QString::number(percent)
            + u'%';
    lines << QStringLiteral("transport=") + task.transportName.value_or(dash) + QStringLiteral(" session=")
            + task.sessionId.value_or(dash);
    if (task.contentHash)
        lines << QStringLiteral("sha256=") + *task.contentHash;
    if (task.error && !task.error->isEmpty())
        lines << QStringLiteral("error=") + *task.error;
    lines << QStringLiteral("--- logs (") + QString::number(task.logs.size()) + QStringLiteral(") ---");
    return lines;
}

QStringList entryLines(const TaskLogEntry& entry)
{
    QString line = entry.ts.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u' '
        + (entry.source == TaskLogSource::server ? QStringLiteral("server") : QStringLiteral("client")) + u' ';
    if (entry.stage)
        line += u'[' + *entry.stage + QStringLiteral("] ");
    line += entry.code + u' ' + entry.message;
    QStringList lines{line};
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
