#pragma once

#include "ui/tasks/taskFileHooks.h"

#include <QUuid>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace quillmer {

class AppModel;
class CapsuleLabel;
class CopyHint;
class PrivacyRedactedName;
class TaskAssetsSection;
class TaskInfoGrid;
class TaskLogSection;
class TaskResolveSection;

// The sheet that shows one task in full: a header (name, composition, path, cover actions,
// "完成"), the info grid, the asset resolution, the assets and the task log. It follows the
// model's task live and keeps nothing of it; when the task goes it says "任务已删除" and stays
// open. Return (or Escape) asks to close, as "完成" does; no other button takes Return. The host
// presents it and closes it on closeRequested().
class TaskDetailView : public QWidget {
    Q_OBJECT
public:
    TaskDetailView(AppModel& app, QUuid taskId, QWidget* parent = nullptr);
    ~TaskDetailView() override;

    void setFileHooks(TaskFileHooks hooks) { m_hooks = std::move(hooks); }
    const QUuid& taskId() const { return m_taskId; }
    // The one-line message under the header ("已复制 12 条", "对账完成", "修改封面失败：…").
    CopyHint& copyHint() const { return *m_hint; }

    QSize sizeHint() const override { return QSize(720, 620).expandedTo(minimumSize()); }

signals:
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader();
    void refresh();
    // The hint over the header, its names and the task's masked while privacy mode is on.
    void showHint();
    void placeHint();
    void fitSections();
    void changeCoverWithResult();

    AppModel& m_app;
    QUuid m_taskId;
    TaskFileHooks m_hooks;
    CopyHint* m_hint = nullptr;
    QWidget* m_header = nullptr;
    PrivacyRedactedName* m_title = nullptr;
    QWidget* m_badges = nullptr;
    CapsuleLabel* m_composition = nullptr;
    QLabel* m_ledger = nullptr;
    PrivacyRedactedName* m_path = nullptr;
    QPushButton* m_changeCover = nullptr;
    QPushButton* m_retryCover = nullptr;
    QPushButton* m_done = nullptr;
    QLabel* m_hintOverlay = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_deleted = nullptr;
    QScrollArea* m_sections = nullptr;
    TaskInfoGrid* m_grid = nullptr;
    TaskResolveSection* m_resolve = nullptr;
    TaskAssetsSection* m_assets = nullptr;
    TaskLogSection* m_log = nullptr;
};

} // namespace quillmer
