#pragma once

#include "upload/taskHandle.h"

#include <QCoroTask>
#include <QString>

#include <memory>

class QThreadPool;

namespace quillmer {

class NodeInboxAPI;
class WaitClock;
struct InboxSession;

// The last step of a delivery: asks the node to complete the upload session and follows its
// processing to a final state, with a monitor on the node's event stream beside the polling.
namespace SessionCompletion {

struct Context {
    TaskHandle task;
    std::shared_ptr<NodeInboxAPI> api;
    QString sessionId;
    // Lent by the engine: valid while `task.here()`.
    QThreadPool* pool = nullptr;
    WaitClock* clock = nullptr;
};

// Logs "complete_requested", sets the task verifying, requests completion, then polls every
// 0.5 s for up to 900 s until the node says "complete" (the task succeeds, "upload_complete"
// is reported) or "failed" (throws the node's error); a deadline that passes throws the
// time-out text. The node's events and its session log are merged either way. The monitor
// ends, and its event stream's connection with it, on every way out. Returns early without a
// word once the engine or its host is gone.
QCoro::Task<> finalize(Context context, qint64 sizeBytes);

// Copies the node's stage and its "verifying" / "finalizing" state into the task and merges
// the record's events.
void applySnapshot(const TaskHandle& task, const InboxSession& session);

} // namespace SessionCompletion

} // namespace quillmer
