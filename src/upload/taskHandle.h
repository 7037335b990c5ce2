#pragma once

#include "base/writtenName.h"
#include "upload/hostAccess.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace quillmer {

class EngineHost;
struct SyncTask;

// The engine's hold on one task of the host's list: every change the upload paths make to it
// (each one `updateTask` through the host, a silent no-op once the task or the host is gone),
// its log lines and milestones, and the look-ups every step needs. Cheap to copy; used on the
// GUI thread only.
//
// The task runs under the signed-in session whose access token it was picked with; what it
// tells the control plane (its milestones) goes only while that session is still in force.
//
// Its log lines keep `textNames`, the values of the user's names as they were when the task was
// picked, which the engine builds its texts from (see taskTextNames), and the task's names as they
// are when the line is written: a rename meanwhile leaves the earlier names masked. Without
// `textNames` the host takes the task's names when it stores the line.
class TaskHandle {
public:
    TaskHandle(HostAccess host, QUuid taskId, QString sessionToken,
               std::optional<QList<WrittenName>> textNames = std::nullopt);

    const QUuid& id() const { return m_id; }
    const std::optional<QList<WrittenName>>& textNames() const { return m_textNames; }
    // The host, or nothing once it or the engine is gone.
    EngineHost* host() const { return m_host(); }
    // Whether the engine and its host are still here: the one check after every await, since
    // everything the engine lends its steps lives exactly as long.
    bool here() const { return host() != nullptr; }
    // The task as the host holds it now; nothing when it (or the host) is gone.
    const SyncTask* find() const;
    bool isPaused() const;
    // Whether the session the task runs under is still the host's (not signed out, no other
    // sign-in, the same base URL).
    bool sessionInForce() const;

    void update(const std::function<void(SyncTask&)>& change) const;
    // status failed, the error, speed 0.
    void failed(const QString& error) const;
    // status paused, speed 0.
    void paused() const;
    // Delivered by the node already holding the content: status skipped, all bytes received. A
    // pause that came too late to stop anything is dropped, here and in succeeded.
    void skipped(qint64 sizeBytes, const std::optional<QString>& sessionId, const QString& transportName) const;
    // The node stored and accepted the file: status success, the pause flag clear.
    void succeeded(qint64 sizeBytes) const;

    void log(const QString& stage, const QString& code, const QString& message) const;
    // Sent only while the task's session is in force; dropped once it has ended.
    void milestone(const QString& event, const std::optional<QString>& message) const;

    // The task of this id in `tasks`, or nothing.
    static const SyncTask* find(const QList<SyncTask>& tasks, const QUuid& id);

private:
    // The names a line written now keeps (see the class comment).
    std::optional<QList<WrittenName>> linedNames() const;

    HostAccess m_host;
    QUuid m_id;
    QString m_sessionToken;
    std::optional<QList<WrittenName>> m_textNames;
};

} // namespace quillmer
