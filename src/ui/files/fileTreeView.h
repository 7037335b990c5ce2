#pragma once

#include "ui/files/fileEntryActions.h"
#include "ui/files/localFileTreeRow.h"

#include <QListView>
#include <QWidget>

namespace quillmer {

class FileBrowserState;
class FileTreeDelegate;
class FileTreeModel;
class PrivacyHover;

// The tree's column header: "名称", "大小", "类型", "修改时间", "任务", "操作".
class FileTreeHeader : public QWidget {
    Q_OBJECT
public:
    explicit FileTreeHeader(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The browser's tree rows over the tree model. A click selects (Ctrl and Shift read from the
// click itself), a double click opens, the disclosure expands, the row's buttons and the context
// menu report actions; the keyboard moves, extends, expands, opens and previews. In privacy mode
// the row under the pointer shows its names in place (`PrivacyHover`), also as rows scroll under
// a resting pointer.
class FileTreeView : public QListView {
    Q_OBJECT
public:
    FileTreeView(FileBrowserState& state, FileTreeModel& model, QWidget* parent = nullptr);

    FileTreeDelegate& delegate() const { return *m_delegate; }
    void setOffer(const FileEntryActions::Offer& offer);
    // The rectangle of a row's button, in viewport coordinates (for tests and the menu's place).
    std::optional<QRect> buttonRect(const QString& path, FileEntryActions::Action action) const;
    std::optional<QRect> disclosureRect(const QString& path) const;

signals:
    // A row's button or a key asked for an action on the entry; `where` places a menu.
    void actionTriggered(quillmer::FileEntryActions::Action action, const quillmer::LocalFileEntry& entry,
                         const QPoint& where);
    void openRequested(const quillmer::LocalFileEntry& entry);
    void menuRequested(const quillmer::LocalFileEntry& entry, const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    std::optional<LocalFileTreeRow> rowAt(const QPoint& pos) const;
    void repaintPath(const QString& path);
    void moveCurrent(int delta, Qt::KeyboardModifiers modifiers);

    FileBrowserState& m_state;
    FileTreeModel& m_model;
    PrivacyHover* m_hover = nullptr;
    FileTreeDelegate* m_delegate = nullptr;
    QString m_currentPath;
};

} // namespace quillmer
