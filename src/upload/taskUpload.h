#pragma once

#include "model/syncTask.h"
#include "upload/cancellationToken.h"
#include "upload/nodeContext.h"
#include "upload/taskHandle.h"
#include "upload/taskSession.h"
#include "upload/uploadServices.h"

#include <QCoroTask>
#include <QMap>
#include <QString>

#include <optional>

namespace quillmer {

// One picked task carried through its steps, from the queue to its end. The engine makes one
// per task it picks, with the session it picks it under, and awaits run(); the object outlives
// every await of its steps.
//
// Task statuses, and the step that moves a task between them (any step may also leave the task
// paused once its pause flag is seen, and a removed task is simply left):
//
//   waiting ──hash──▶ hashing ──prepare node──▶ (still hashing) ──deliver──▶ uploading
//      │                  │                                                    │
//      │                  ├─▶ failed   no video, no file, hash or node failure │
//      │                  ├─▶ waiting  its session ended before the delivery   │
//      │                  └─▶ paused   pause flag seen after hashing           │
//      │                                                                       ├─▶ skipped   node already holds it
//      ├─▶ failed  (no video, no file: before any hashing)                     ├─▶ paused    pause flag, cancel
//      │                                                                       ├─▶ failed    delivery failure
//      │                                                                       ▼
//      │                                              complete ──▶ verifying ◀──▶ finalizing
//      │                                                              │                │
//      │                                                              ├─▶ success ◀────┤  node says "complete"
//      │                                                              └─▶ failed  ◀────┘  "failed", 900 s passed
//      │
//   success / skipped with a pending cover ──cover only──▶ cover success / failed (status kept)
//
// Then after-upload: a task left success or skipped hands its video to the host. Whatever a
// step throws, the host's own calls included, ends at run(): the task fails with the error's
// text and the queue goes on.
class TaskUpload {
public:
    TaskUpload(SyncTask task, TaskSession session, TaskHandle handle, UploadServices services);

    // Every step of the task; never throws.
    QCoro::Task<> run();
    // Stops the task's chunk jobs at once, wherever they wait (the engine going away).
    void cancel() const { m_cancel.cancel(); }

private:
    QCoro::Task<> process();
    QCoro::Task<> processCoverOnly();
    // Hashes when the task has no content hash yet; nothing when the task ended here.
    QCoro::Task<std::optional<QString>> contentHash();
    // The chosen path: rsync for "sftp" (falling back to HTTP/2 chunks), else chunks.
    QCoro::Task<> deliver(NodeContext node, QString contentHash);
    // True when nothing more is to be done, false to fall back to chunks.
    QCoro::Task<bool> deliverViaSftp(NodeContext node, QString contentHash, bool force);
    QCoro::Task<> deliverInChunks(NodeContext node, NodeTransport transport, QString contentHash, bool force);
    // The session the task was picked under ended before anything went to the node (sign-out,
    // another sign-in, another base URL): the task waits for the next session with its hash and
    // no error, and nothing more goes to the control plane for it.
    void waitForNextSession() const;
    // The delivery's failure as the task's outcome: a cancel pauses, anything else fails.
    void recordDeliveryFailure(bool cancelled, const QString& message) const;

    // What the node session is opened with. The category is the one of the ticket the node was
    // made ready with, else the picked profile's: never read from the engine's current ticket or
    // the host's current profile, which belong to whatever session is in force by then.
    std::optional<QString> sessionCategory(const NodeContext& node) const;
    // The task's folder-derived meta, read when the session is opened.
    QMap<QString, QString> sessionMeta() const;
    // The host's concurrency while the task's session is in force (a change of the local setting
    // since the pick counts), the picked one after it ended.
    int maxConcurrency() const;

    const SyncTask m_task;
    const TaskSession m_session;
    const TaskHandle m_handle;
    const UploadServices m_services;
    const CancellationToken m_cancel;
};

} // namespace quillmer
