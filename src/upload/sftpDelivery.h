#pragma once

#include "base/writtenName.h"
#include "node/inboxSession.h"
#include "node/nodeTransport.h"
#include "upload/hostAccess.h"
#include "upload/sftpRateSampler.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace quillmer {

class WaitClock;
struct SyncTask;

// Delivers one task's file over the node's "sftp" transport: opens an upload session of that
// transport, copies the whole file with rsync over ssh to the staging path the node names, and
// asks the node to complete. Lives on the GUI thread; the engine owns it.
class SftpDelivery : public QObject {
    Q_OBJECT

public:
    struct Job {
        QUuid taskId;
        QString localPath;
        // The negotiated transport; its endpoint carries host, optional user and optional port.
        NodeTransport transport;
        // The task's force flag as the scheduler read it.
        bool force = false;
        // The access token of the session the task runs under: its milestones go only while
        // that session is in force.
        QString sessionToken;
        // The names the task's lines keep (see TaskHandle).
        std::optional<QList<WrittenName>> textNames;
        // Opens the node's upload session for transport "sftp" (no chunk size, parallel 1, the
        // content hash, size, file name, force flag, category and metadata of the task).
        std::function<QCoro::Task<InboxSession>()> openSession;
        // Completes the session and follows the node's stages, as after chunked uploads; throws
        // when that fails.
        std::function<QCoro::Task<>(QString sessionId)> complete;
    };

    explicit SftpDelivery(HostAccess host, WaitClock& clock, QObject* parent = nullptr);

    // Where rsync is run from ("/usr/bin/rsync" unless a test says otherwise).
    void setRsyncProgram(const QString& path) { m_rsyncProgram = path; }
    const QString& rsyncProgram() const { return m_rsyncProgram; }

    // rsync's bandwidth limit is the host's speed limit as it stands when the copy starts.
    // True when nothing more is to be done for this delivery (delivered and completed, skipped as
    // already present, paused, completion failed, or the task is gone); false when the file was
    // not delivered over sftp and the caller may fall back to chunks. Never throws.
    QCoro::Task<bool> deliver(Job job);

    // Applies one byte count reported by rsync to the task: its received bytes never go down,
    // and a new speed is taken at most every 0.2 s.
    void handleProgress(const QUuid& taskId, qint64 bytes);

private:
    HostAccess m_host;
    WaitClock& m_clock;
    SftpRateSampler m_rates;
    QString m_rsyncProgram;
};

} // namespace quillmer
