#pragma once

#include "ui/tasks/taskFileHooks.h"
#include "ui/kit/taskRowText.h"
#include "ui/tasks/taskSortKey.h"
#include "ui/tasks/taskStatusFilter.h"
#include "ui/kit/taskViewState.h"

#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace quillmer {

class AppModel;
class CopyHint;
class Defaults;
class MediaThumbnailLoader;
class StatusTabBar;
class TaskItemView;
class TaskListModel;

// The task pane: the upload tasks of one sync folder (or of all) as a tabbed, searchable,
// sortable list or gallery, a footer, and the place of the side panel for one task. It reads the
// application model and changes tasks only through its operations. What belongs to other views
// reaches the host through signals and the hooks below.
class TaskWorkspaceView : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // Builds the side panel for a task; it calls closeInspector() to close. Unset: the task's
        // asset inspector.
        std::function<QWidget*(const QUuid& taskId, QWidget* parent)> inspectorFactory;
        // Shows a file in the file manager; unset: the desktop's file manager over D-Bus.
        std::function<void(const QString& path)> reveal;
        // Opens a task's files; unset: the shared preview router.
        std::function<void(const SyncTask& task)> preview;
        // Picks the image for "修改封面…" (none: cancelled); unset: the cover file chooser.
        std::function<std::optional<QString>(QWidget* parent)> pickCoverImage;
    };

    // `defaults` keeps the list/gallery choice ("taskListMode"); `loader` the thumbnails (none:
    // the process's shared loader).
    TaskWorkspaceView(AppModel& app, Defaults& defaults, std::optional<QUuid> folderId, Hooks hooks = {},
                      MediaThumbnailLoader* loader = nullptr, QWidget* parent = nullptr);
    ~TaskWorkspaceView() override;

    void setFolderId(const std::optional<QUuid>& folderId);
    void setStatusFilter(TaskStatusFilter filter);
    void setSortKey(TaskSortKey key);
    void setSearchText(const QString& text);
    // "gallery" shows the gallery, anything else the list; stored in the defaults.
    void setListMode(const QString& mode);
    void closeInspector();
    // Runs a task action as a row, card, hover button or menu item would.
    void runAction(TaskRowText::Action action, const QUuid& taskId);

    TaskListModel& listModel() { return *m_model; }
    TaskItemView& listView() { return *m_list; }
    TaskItemView& galleryView() { return *m_gallery; }
    const TaskViewState& viewState() const { return m_state; }
    // The footer's note about the last action that failed ("修改封面失败：…"), while shown.
    std::optional<QString> actionNote() const;
    // The task the side panel shows: the inspected id while that task exists.
    std::optional<QUuid> inspectorTask() const;
    bool isGallery() const;

signals:
    // The host presents the task detail sheet for this id.
    void detailRequested(const QUuid& taskId);
    void inspectorTaskChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildUi();
    void paintIcons();
    void refreshCounts();
    // The footer note, its names masked while privacy mode is on.
    void showNote();
    // Privacy mode changed: the painted names and thumbnails and the note are drawn again.
    void followPrivacy(bool on);
    void refreshContent();
    void refreshInspector();
    void openSidePanel(const QUuid& taskId);
    TaskFileHooks fileHooks() const;
    void changeCover(const QUuid& taskId);

    AppModel& m_app;
    Defaults& m_defaults;
    Hooks m_hooks;
    TaskViewState m_state;
    TaskListModel* m_model = nullptr;
    TaskItemView* m_list = nullptr;
    TaskItemView* m_gallery = nullptr;
    StatusTabBar* m_tabs = nullptr;
    QLineEdit* m_search = nullptr;
    QAction* m_searchIcon = nullptr;
    QLabel* m_trayIcon = nullptr;
    QComboBox* m_sort = nullptr;
    QToolButton* m_listButton = nullptr;
    QToolButton* m_galleryButton = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyText = nullptr;
    QPushButton* m_showAll = nullptr;
    QLabel* m_footer = nullptr;
    QLabel* m_footerNote = nullptr;
    CopyHint* m_note = nullptr;
    QPushButton* m_closeSide = nullptr;
    QWidget* m_sidePlace = nullptr;
    QWidget* m_inspector = nullptr;
    std::optional<QUuid> m_inspectorWidgetTask;
};

} // namespace quillmer
