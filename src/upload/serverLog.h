#pragma once

#include "upload/hostAccess.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <memory>

class QThreadPool;

namespace quillmer {

class NodeInboxAPI;

namespace ServerLog {

// Reads the node's log of an upload session through the first of these clients that answers
// and merges its events into the task's log. Silent when no client answers or the model is gone.
// The reads run on `pool` (the global pool when none).
QCoro::Task<> fetchInto(QUuid taskId, QString sessionId, QList<std::shared_ptr<NodeInboxAPI>> clients, HostAccess host,
                        QThreadPool* pool);

} // namespace ServerLog

} // namespace quillmer
