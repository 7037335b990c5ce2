#pragma once

#include "model/syncTask.h"

#include <QWidget>

class QLabel;

namespace quillmer {

class ElidedLabel;

// The detail sheet's info grid: transport, state, size, progress, chunks, server stage, session,
// content hash and, when there is one, the error.
class TaskInfoGrid : public QWidget {
    Q_OBJECT
public:
    explicit TaskInfoGrid(QWidget* parent = nullptr);

    void setTask(const SyncTask& task);

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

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
