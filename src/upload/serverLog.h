#pragma once

#include "upload/hostAccess.h"

#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <memory>

class QThreadPool;

namespace quillmer {

class NodeInboxAPI;

namespace ServerLog {

// Reads the node's log of an upload session through this client and merges its events into the
// task's log; when the read fails, the task's log says so instead (sayUnread). Nothing happens
// once the model is gone. The read runs on `pool` (the global pool when none).
QCoro::Task<> fetchInto(QUuid taskId, QString sessionId, std::shared_ptr<NodeInboxAPI> client, HostAccess host,
                        QThreadPool* pool);

// The line the task's log gets when the node's log could not be read, with `why`.
void sayUnread(const HostAccess& host, const QUuid& taskId, const QString& why);

} // namespace ServerLog

} // namespace quillmer
