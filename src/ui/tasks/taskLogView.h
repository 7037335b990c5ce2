#pragma once

#include <QListView>

class QMenu;

namespace quillmer {

class TaskLogDelegate;
class TaskLogModel;

// The painted list of a task's log entries. A row's context menu (also on the menu key for the
// current row) copies the line, its curl or its parameters; Ctrl+C copies the current line; the
// row's "复制 curl" button copies the curl line. Copies go out as copyRequested; the section puts
// them on the clipboard.
class TaskLogView : public QListView {
    Q_OBJECT
public:
    TaskLogView(TaskLogModel& model, QWidget* parent = nullptr);

    // The row's context menu; the caller owns it.
    QMenu* buildContextMenu(int row, QWidget* parent);

signals:
    // `curlButton`: the row's "复制 curl" button, which confirms the copy.
    void copyRequested(const QString& text, bool curlButton);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    TaskLogModel& m_model;
    TaskLogDelegate* m_delegate = nullptr;
};

} // namespace quillmer
