#pragma once

#include "node/nodeTransport.h"
#include "upload/cancellationToken.h"
#include "upload/taskHandle.h"
#include "upload/uploadServices.h"

#include <QCoroTask>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace quillmer {

class NodeInboxAPI;

// Delivery of one file in chunks over a node transport ("quic" or "http2"): opens the upload
// session (the node may answer it already holds the content), sends the missing chunks in up
// to four passes of parallel jobs, and hands over to SessionCompletion.
namespace ChunkedDelivery {

struct Job {
    TaskHandle task;
    QString path;
    QString contentHash;
    std::shared_ptr<NodeInboxAPI> api;
    NodeTransport transport;
    bool force = false;
    // The upload concurrency of the task's session: caps the parallelism asked of the node and
    // the chunk jobs run at once.
    int maxConcurrency = 1;
    std::optional<QString> category;
    QMap<QString, QString> meta;
    // Cancels every chunk job at once (a pause, a removal, the engine going away).
    CancellationToken cancel;
    // The "quic" transport goes over HTTPS on TCP from the start (QUIC failed there a moment
    // ago): the task names the transport that carries it, and the chunks' fall-back is not said
    // once more in its log.
    bool overTcp = false;
};

// Throws the node's failures and Cancelled; a pause ends it with the task paused, a removal
// silently.
QCoro::Task<> run(Job job, UploadServices services);

} // namespace ChunkedDelivery

} // namespace quillmer
