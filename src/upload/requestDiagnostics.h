#pragma once

#include "model/taskLogEntry.h"
#include "net/requestDebug.h"
#include "upload/hostAccess.h"

#include <QDateTime>
#include <QUuid>

namespace quillmer {

// Mirrors every request sent on behalf of a task into that task's log: one line of stage
// "http", code "http_call", the request's name as message and its parameters and curl replay
// beside it. The hook goes with the task's own requests only (a control-plane call that takes
// it, a node client made for the task), never onto a client others share. The clients call it
// from whatever thread sends; the line is added later on the GUI thread, and dropped when the
// task or the model is gone by then.
namespace RequestDiagnostics {

TaskLogEntry logEntry(const RequestDebug& record, const QDateTime& now);

// The hook that logs a request's record into the task.
RequestDebugHook hookFor(const QUuid& taskId, HostAccess host);

} // namespace RequestDiagnostics

} // namespace quillmer
