#pragma once

#include "ui/tasks/taskFileHooks.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace quillmer {

class AppModel;
class PrivacyRedactedName;
class InspectorAssetRow;
class MediaThumbnailLoader;

// The workspace's side panel for one task: its video and, when one is bound, its cover, each with
// a tick box, thumbnail, state, name, size, path and file buttons; below them the choice of what
// to upload and the button that uploads it. It keeps no task of its own: every model change shows
// the task as the model holds it now, and every change goes to the model. When the task is gone
// it says "任务已不存在".
class TaskAssetInspector : public QWidget {
    Q_OBJECT
public:
    // `loader` holds the thumbnails (none: the process's shared loader).
    TaskAssetInspector(AppModel& app, QUuid taskId, QWidget* parent = nullptr, MediaThumbnailLoader* loader = nullptr);

    // The panel's width in `font`: 340, or some 24 characters where a larger font needs more room
    // for a row's thumbnail and its buttons.
    static int panelWidth(const QFont& font);
    // The close mark's disc: the text colour softened over the window, kept dark (or light)
    // enough for the cross cut out of it in the window's colour to read.
    static QColor closeMarkDisc(const QPalette& palette);

    void setFileHooks(TaskFileHooks hooks) { m_hooks = std::move(hooks); }
    const QUuid& taskId() const { return m_taskId; }

    InspectorAssetRow* videoRow() const { return m_videoRow; }
    InspectorAssetRow* coverRow() const { return m_coverRow; }
    QPushButton* uploadButton() const { return m_upload; }
    // The last failed cover change, shown under the rows until the next change.
    std::optional<QString> coverFailure() const;

signals:
    void closeRequested();
    void detailRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildUi(MediaThumbnailLoader& loader);
    void refresh();
    void changeCover();

    AppModel& m_app;
    QUuid m_taskId;
    TaskFileHooks m_hooks;
    PrivacyRedactedName* m_subtitle = nullptr;
    QToolButton* m_detailButton = nullptr;
    QToolButton* m_closeButton = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_taskPage = nullptr;
    QWidget* m_missingPage = nullptr;
    InspectorAssetRow* m_videoRow = nullptr;
    InspectorAssetRow* m_coverRow = nullptr;
    QLabel* m_failure = nullptr;
    // The last cover change's failure as the model said it; shown masked in privacy mode.
    std::optional<QString> m_failureText;
    QLabel* m_summary = nullptr;
    QPushButton* m_upload = nullptr;
};

} // namespace quillmer
