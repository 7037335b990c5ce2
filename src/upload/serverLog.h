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
// task's log. Silent when the node does not answer or the model is gone. The read runs on `pool`
// (the global pool when none).
QCoro::Task<> fetchInto(QUuid taskId, QString sessionId, std::shared_ptr<NodeInboxAPI> client, HostAccess host,
                        QThreadPool* pool);

} // namespace ServerLog

} // namespace quillmer
