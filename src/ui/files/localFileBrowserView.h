#pragma once

#include "model/localFileEntry.h"
#include "model/syncFolder.h"
#include "ui/files/fileCardModel.h"
#include "ui/files/fileEntryActions.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;

namespace quillmer {

class AppModel;
class FileActions;
class FileBreadcrumb;
class FileBrowserState;
class FileBrowserToolbar;
class FileTreeModel;
class FileTreeView;
class MediaThumbnailLoader;

// The file pane of one sync folder beside the task pane: toolbar, breadcrumb, the directory's
// contents (tree, gallery or preview wall), footer, and the rename, new-folder and Trash dialogs.
// It reads the model and acts through its operations; a new folder gets a new pane.
class LocalFileBrowserView : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // Opens files for viewing; unset: the shared preview router (built-in viewer for media).
        std::function<void(const QStringList& paths)> preview;
        // Shows a file in the file manager; unset: the desktop's file manager over D-Bus.
        std::function<void(const QString& path)> reveal;
        // Opens a file with its default application; unset: the desktop's (never a program).
        std::function<void(const QString& path)> openWithDefault;
        // Shows the consumer preview sheet of a video; unset: its button and menu item are absent.
        std::function<void(const LocalFileEntry& entry, const SyncFolder& folder)> consumerPreview;
        // The gallery and the preview wall, built over this pane; unset: the built-in card views
        // (`cardPane`). A hook that gives no view leaves that mode unavailable: the tree shows.
        std::function<QWidget*(LocalFileBrowserView& pane, QWidget* parent)> gallery;
        std::function<QWidget*(LocalFileBrowserView& pane, QWidget* parent)> previewWall;
    };

    LocalFileBrowserView(AppModel& app, std::optional<QUuid> folderId, QWidget* parent = nullptr);
    ~LocalFileBrowserView() override;

    // Installs the hooks (before the pane is shown).
    void setHooks(Hooks hooks);

    // The built-in gallery or preview wall over a pane, wired to its actions; `loader` (default:
    // the shared one) gives the thumbnails.
    static QWidget* cardPane(LocalFileBrowserView& pane, FileCardModel::Mode mode, QWidget* parent,
                             MediaThumbnailLoader* loader = nullptr);

    FileBrowserState& state() const { return *m_state; }
    FileActions& actions() const { return *m_actions; }
    FileBrowserToolbar& toolbar() const { return *m_toolbar; }
    FileBreadcrumb& breadcrumb() const { return *m_breadcrumb; }
    FileTreeView& tree() const { return *m_tree; }
    QLabel& footerCounts() const { return *m_counts; }
    QLabel& footerStatus() const { return *m_status; }
    QPushButton& showTasksButton() const { return *m_showTasks; }
    // The placeholder's text while it shows, else empty.
    QString placeholderText() const;
    // The mode views the hooks gave (none when a hook gave none) and what the content shows now.
    QWidget* galleryView() const { return m_gallery; }
    QWidget* previewWallView() const { return m_previewWall; }
    QWidget* currentContent() const;

    // A directory becomes the directory shown; a file opens for viewing.
    void openEntry(const LocalFileEntry& entry);
    // A card of the preview wall: a video opens its consumer preview (without that sheet's hook,
    // the viewer), a folder opens.
    void openWallCard(const LocalFileEntry& entry);
    // Runs one of an entry's actions as its button or menu item would.
    void runAction(FileEntryActions::Action action, const LocalFileEntry& entry, bool fromMenu);
    // The entry's menu (the caller pops it up and owns it).
    QMenu* buildMenu(const LocalFileEntry& entry, QWidget* parent);
    void showMenu(const LocalFileEntry& entry, const QPoint& globalPos);

    // The dialogs; each opens window-modal and returns at once.
    void beginRename(const LocalFileEntry& entry);
    void beginNewFolder();
    void beginTrash();

signals:
    // The host switches its workspace to the task pane.
    void switchToTasksRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildUi();
    void refreshContent();
    void refreshFooter();
    FileEntryActions::Offer offer() const;

    AppModel& m_app;
    Hooks m_hooks;
    FileBrowserState* m_state = nullptr;
    std::unique_ptr<FileActions> m_actions;
    FileTreeModel* m_treeModel = nullptr;
    FileBrowserToolbar* m_toolbar = nullptr;
    FileBreadcrumb* m_breadcrumb = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_placeholder = nullptr;
    QLabel* m_placeholderIcon = nullptr;
    QLabel* m_placeholderText = nullptr;
    QWidget* m_treePane = nullptr;
    FileTreeView* m_tree = nullptr;
    QPointer<QWidget> m_gallery;
    QPointer<QWidget> m_previewWall;
    QLabel* m_counts = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_showTasks = nullptr;
    bool m_loaded = false;
};

} // namespace quillmer
