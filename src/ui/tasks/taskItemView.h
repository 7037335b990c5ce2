#pragma once

#include "ui/kit/taskRowText.h"

#include <QListView>
#include <QTimer>
#include <QUuid>

namespace quillmer {

class PrivacyHover;
class TaskCardDelegate;
class TaskListModel;
class TaskRowDelegate;
struct TaskRowLayout;
struct TaskViewState;

// The workspace's list or gallery over the task list model: hover tracking, clicks on the painted
// thumbnail, buttons and cards, tooltips, the context menu and the keyboard. It reports actions;
// the workspace carries them out. In privacy mode the row or card under the pointer shows its
// names in place (`PrivacyHover`); only the rows and cards whose reveal moves are painted again.
class TaskItemView : public QListView {
    Q_OBJECT
public:
    enum class Mode { list, gallery };

    TaskItemView(Mode mode, TaskListModel& model, TaskViewState& state, QWidget* parent = nullptr);

    Mode mode() const { return m_mode; }
    const TaskListModel& listModel() const { return m_model; }
    const TaskViewState& viewState() const { return m_state; }
    // The context menu's entries for a task, with the action each runs (none: a divider).
    QMenu* buildContextMenu(const QUuid& taskId, QWidget* parent);
    // The painted parts of a row (its hover buttons, shown or not, and the file count) or of a
    // card (the thumbnail, the card itself) that run an action, in the order they sit.
    QList<TaskRowText::Action> actionsAt(int row) const;
    // Where that part sits in the viewport; empty when the row shows no such part.
    QRect actionRect(int row, TaskRowText::Action action) const;
    // What a click on that part does.
    void runAction(TaskRowText::Action action, const QUuid& taskId) { emit actionTriggered(action, taskId); }

signals:
    void actionTriggered(quillmer::TaskRowText::Action action, const QUuid& taskId);
    void hoverChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    QUuid taskIdAt(const QPoint& pos) const;
    // The action a press at `pos` runs inside the row or card, if it hit an active part.
    std::optional<TaskRowText::Action> hitAction(const QModelIndex& index, const QPoint& pos) const;
    QString toolTipAt(const QModelIndex& index, const QPoint& pos) const;
    QRect fileCountButton(const TaskRowLayout& row, const SyncTask& task) const;
    // The row under the pointer (none: no row) is the hovered one.
    void setHovered(const std::optional<QUuid>& id);
    void updateGrid();
    void repaintTask(const QUuid& id);

    Mode m_mode;
    TaskListModel& m_model;
    TaskViewState& m_state;
    TaskRowDelegate* m_rowDelegate = nullptr;
    TaskCardDelegate* m_cardDelegate = nullptr;
    // The row or card under the pointer, also as rows move under a resting one.
    PrivacyHover* m_hover = nullptr;
    // A single click on a card waits out the double-click interval, so a double click is not
    // also a single click.
    QTimer m_singleClick;
    QUuid m_pendingClickTask;
    QPoint m_pressPos;
    bool m_pressOnAction = false;
};

} // namespace quillmer
