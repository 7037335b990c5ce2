#pragma once

#include "model/taskLogEntry.h"
#include "upload/hostAccess.h"

#include <QDateTime>
#include <QUuid>

namespace quillmer {

class MacSyncAPI;
class NodeInboxAPI;

// Mirrors every request a client sends on behalf of a task into that task's log: one line of
// stage "http", code "http_call", the request's name as message and its parameters and curl
// replay beside it. The clients call their hook from whatever thread sends; the line is added
// later on the GUI thread, and dropped when the task or the model is gone by then.
namespace RequestDiagnostics {

TaskLogEntry logEntry(const QString& name, const QString& params, const QString& curl, const QDateTime& now);

// Replaces the client's request hook with one that logs into the task.
void bind(MacSyncAPI& api, const QUuid& taskId, HostAccess host);
void bind(NodeInboxAPI& api, const QUuid& taskId, HostAccess host);

} // namespace RequestDiagnostics

} // namespace quillmer
