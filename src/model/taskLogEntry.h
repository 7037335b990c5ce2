#pragma once

#include "base/json.h"
#include "base/uuidSource.h"
#include "base/writtenName.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmer {

// Who wrote a task-log line: this client, or the storage node's session events.
enum class TaskLogSource {
    client,
    server,
};

QString rawValue(TaskLogSource source);
std::optional<TaskLogSource> taskLogSourceFromRaw(QStringView raw);

// One line of a task's log. Mirrored requests have stage "http", code "http_call", the request's
// name as message and its parameter line and curl replay in `params` and `curl`.
struct TaskLogEntry {
    QUuid id;
    QDateTime ts;
    TaskLogSource source = TaskLogSource::client;
    std::optional<QString> stage;
    QString code;
    QString message;
    // The node's own event time stamp, on server entries.
    std::optional<qint64> serverTs;
    std::optional<QString> params;
    std::optional<QString> curl;
    // The values of the user's names the client wrote into this line (a request's fields, a
    // message's arguments): what privacy mode masks in it. Absent on lines stored before the
    // client kept them, on the node's lines merged before, and on a stored line whose names cannot
    // all be read; those are masked by the task's names.
    std::optional<QList<WrittenName>> names;

    // A missing or null id gets a fresh one from `ids`.
    static TaskLogEntry decode(const json::Reader& r, UuidSource& ids);
    static TaskLogEntry decode(const json::Reader& r) { return decode(r, UuidSource::system()); }
    QJsonObject encode() const;
    bool operator==(const TaskLogEntry&) const = default;
};

} // namespace quillmer
