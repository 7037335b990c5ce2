/*
 * Decides what the log section says and allows, and turns entries into text. The functions keep no
 * state of their own: the section asks them for its button states, the delegate for labels and
 * colours, and the model and view for plainLine(). With privacy mode on, shownEntries() feeds both
 * the list and copiedLog(), so the two mask entries alike.
 */
#include "ui/tasks/taskLogText.h"

#include "app/appModel.h"
#include "app/taskLog.h"
#include "system/maskedLogEntry.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/uiTone.h"

#include <QRegularExpression>

namespace quillmer::TaskLogText {

bool isApiOnly(const SyncTask& task)
{
    return task.transportName == QStringLiteral("api");
}

bool hasNodeSession(const SyncTask& task)
{
    return task.sessionId.has_value() && !isApiOnly(task);
}

// A task with an error but no entries can be copied, though canClear() refuses it.
bool canCopy(const SyncTask& task)
{
    return !task.logs.isEmpty() || (task.error && !task.error->isEmpty());
}

bool canClear(const SyncTask& task)
{
    return !task.logs.isEmpty();
}

QString refreshToolTip(bool hasSession)
{
    return hasSession ? QStringLiteral("拉取节点会话阶段事件") : QStringLiteral("无节点会话，无法刷新服务端日志");
}

QString emptyText(const SyncTask& task)
{
    return isApiOnly(task) ? QStringLiteral("暂无日志（重新上传后将记录 hash / check / 进度）")
                           : QStringLiteral("暂无日志");
}

QString originLabel(TaskLogSource source)
{
    return source == TaskLogSource::server ? QStringLiteral("服务端") : QStringLiteral("本机");
}

// Red is tested first and matches parts of words, so "ok_failed" is red. For "ok" whole words
// count: "hash-ok" splits into "hash" and "ok" and is green, while "token" is not. Case matters,
// so "OK" gets the accent.
UiTone::Role codeTone(const QString& code)
{
    for (const char* bad : {"failed", "error", "mismatch"}) {
        if (code.contains(QLatin1String(bad)))
            return UiTone::Role::red;
    }
    if (code == QLatin1String("success") || code == QLatin1String("landed")
        || code == QLatin1String("already_present")) {
        return UiTone::Role::green;
    }
    static const QRegularExpression separators(QStringLiteral("[_\\-.\\s]+"));
    if (code.split(separators).contains(QLatin1String("ok")))
        return UiTone::Role::green;
    return UiTone::Role::accent;
}

QString timeText(const QDateTime& ts)
{
    return ts.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

QString plainLine(const TaskLogEntry& entry)
{
    // Writes the raw value of the source, not the label the badge shows.
    QString line = entry.ts.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u' '
        + rawValue(entry.source) + u' ';
    if (entry.stage)
        line += u'[' + *entry.stage + QStringLiteral("] ");
    line += entry.code + u' ' + entry.message;
    if (entry.params && !entry.params->isEmpty())
        line += QStringLiteral("\nparams: ") + *entry.params;
    if (entry.curl && !entry.curl->isEmpty())
        line += QStringLiteral("\ncurl: ") + *entry.curl;
    return line;
}

// Order and number of entries stay the same in both modes, so row n is entry n of the task's log.
QList<TaskLogEntry> shownEntries(const QList<TaskLogEntry>& logs, const QStringList& names,
                                 const PrivacySource& privacy)
{
    if (!privacy.isOn())
        return logs;
    QList<TaskLogEntry> shown;
    shown.reserve(logs.size());
    for (const TaskLogEntry& entry : logs)
        shown.append(maskedLogEntry(entry, names));
    return shown;
}

// The two name lists are not interchangeable: textNames masks the lines about the task, names the
// entries.
QString copiedLog(const SyncTask& task, const QStringList& names, const QList<WrittenName>& textNames,
                  const PrivacySource& privacy)
{
    if (!privacy.isOn())
        return AppModel::formattedTaskLogText(task);
    QStringList lines = TaskLog::maskedHeaderLines(task, textNames);
    for (const TaskLogEntry& entry : shownEntries(task.logs, names, privacy))
        lines << TaskLog::entryLines(entry);
    return lines.join(u'\n');
}

} // namespace quillmer::TaskLogText
