#pragma once

#include "model/syncFolder.h"
#include "model/syncTask.h"

#include <QWidget>

class QLabel;

namespace quillmer {

class ElidedLabel;
class PrivacySource;

// The detail sheet's info grid: transport, state, size, progress, chunks, server stage, session,
// content hash and, when there is one, the error (in privacy mode with the task's names and paths
// masked, see PrivacyDisplay::namesOf).
class TaskInfoGrid : public QWidget {
    Q_OBJECT
public:
    explicit TaskInfoGrid(const PrivacySource& privacy, QWidget* parent = nullptr);

    // The error masked while privacy mode is on (the task's names and its folder's).
    void setTask(const SyncTask& task, const QList<SyncFolder>& folders = {});

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    const PrivacySource& m_privacy;
    SyncTask m_task;
    QWidget* m_badge = nullptr;
    QLabel* m_transportDetail = nullptr;
    QLabel* m_transportName = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_progress = nullptr;
    QLabel* m_chunks = nullptr;
    QLabel* m_stage = nullptr;
    ElidedLabel* m_session = nullptr;
    QLabel* m_hash = nullptr;
    QWidget* m_errorCell = nullptr;
    QLabel* m_error = nullptr;
};

} // namespace quillmer
