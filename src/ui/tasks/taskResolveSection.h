#pragma once

#include "model/syncFolder.h"
#include "model/syncTask.h"

#include <QWidget>

#include <QCoroTask>

class QLabel;
class QPushButton;

namespace quillmer {

class AppModel;
class CopyHint;
class PrivacyRedactedName;

// "中央落点": what the control plane knows about the uploaded file (asset, series, distribution),
// the "重新对账" look-up on demand, and the folder's local target.
class TaskResolveSection : public QWidget {
    Q_OBJECT
public:
    TaskResolveSection(AppModel& app, CopyHint& hint, QWidget* parent = nullptr);

    void setTask(const SyncTask& task, const QList<SyncFolder>& folders);
    QPushButton* recheckButton() const { return m_recheck; }

private:
    // Each press looks up on its own; whichever ends last writes the hint.
    QCoro::Task<> recheck();

    AppModel& m_app;
    CopyHint& m_hint;
    QUuid m_taskId;
    QPushButton* m_recheck = nullptr;
    QWidget* m_grid = nullptr;
    QLabel* m_hintText = nullptr;
    QLabel* m_assetNo = nullptr;
    QLabel* m_assetId = nullptr;
    QLabel* m_publish = nullptr;
    QLabel* m_kind = nullptr;
    QWidget* m_seriesCell = nullptr;
    QWidget* m_seriesRefCell = nullptr;
    PrivacyRedactedName* m_series = nullptr;
    QLabel* m_episode = nullptr;
    QLabel* m_seriesRef = nullptr;
    QLabel* m_distribution = nullptr;
    QLabel* m_target = nullptr;
};

} // namespace quillmer
