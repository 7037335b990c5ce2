#pragma once

#include "model/syncTask.h"
#include "ui/kit/taskRowText.h"
#include "ui/kit/uiTone.h"

#include <QString>

namespace quillmer {

class PrivacySource;

// The texts and rules of the task log section of the detail sheet.
namespace TaskLogText {

// The task ran through the old relay: it has no node session, only this machine's log.
bool isApiOnly(const SyncTask& task);
// A session the node can be asked about: a session id and a transport other than "api"
// (compared case-sensitively; no transport counts as not "api").
bool hasNodeSession(const SyncTask& task);
// "复制日志": something to copy (entries, or an error the export carries).
bool canCopy(const SyncTask& task);
bool canClear(const SyncTask& task);
QString refreshToolTip(bool hasSession);
QString emptyText(const SyncTask& task);
// "服务端" or "本机".
QString originLabel(TaskLogSource source);

// The colour of a code: red when it holds "failed", "error" or "mismatch"; green when one of its
// words ("_", "-", "." and spaces part them) is "ok", or it is "success", "landed" or
// "already_present"; else the accent. "token_expired" is not a success.
UiTone::Role codeTone(const QString& code);

// The entry's time in the row: hours, minutes and seconds of the local time.
QString timeText(const QDateTime& ts);
// One entry as a line of text: date and time, origin, "[stage] " (an empty stage too), code,
// message, then "params: " and "curl: " lines when they are not empty.
QString plainLine(const TaskLogEntry& entry);
// The entries as they are shown and copied: while privacy mode is on, each with the names the
// client wrote into it masked (see `maskedLogEntry`; `names` are the task's now, see
// PrivacyDisplay::namesOf, for the lines that do not keep their own).
QList<TaskLogEntry> shownEntries(const QList<TaskLogEntry>& logs, const QStringList& names,
                                 const PrivacySource& privacy);
// The whole log as "复制日志" copies it (see AppModel::formattedTaskLogText): while privacy mode is
// on, the lines about the task as its rows mask them (see TaskLog::maskedHeaderLines, with
// `textNames` the task's now, see AppModel::textNamesOf) and the entries as `shownEntries` shows
// them.
QString copiedLog(const SyncTask& task, const QStringList& names, const QList<WrittenName>& textNames,
                  const PrivacySource& privacy);

} // namespace TaskLogText
} // namespace quillmer
