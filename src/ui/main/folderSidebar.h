#pragma once

#include <QUuid>
#include <QWidget>

#include <optional>

class QListView;
class QMenu;
class QPushButton;
class QToolButton;

namespace quillmer {

class AppModel;
class FolderIconCache;
class FolderListModel;
class FolderRowDelegate;
class PrivacyHover;

// The folder list of the main window's sidebar: the section header "同步目录", one painted row
// per folder (or, without folders, the button that adds the first), and each row's menu
// ("编辑目标…", "重新扫描", "移除"). Selecting, editing, removing and adding are the host's:
// the sidebar reports them. "重新扫描" starts the model's scan itself.
class FolderSidebar : public QWidget {
    Q_OBJECT
public:
    explicit FolderSidebar(AppModel& app, QWidget* parent = nullptr);
    ~FolderSidebar() override;

    // Highlights the folder's row; none (or an id no row has) highlights nothing.
    void setSelectedFolder(const std::optional<QUuid>& folderId);
    // Without an add sheet the empty state cannot add; without an edit sheet the menu has no
    // "编辑目标…".
    void setCanAdd(bool on);
    void setCanEdit(bool on);

    QListView& listView() { return *m_list; }
    FolderListModel& listModel() { return *m_model; }
    FolderRowDelegate& rowDelegate() { return *m_delegate; }
    FolderIconCache& iconCache() { return *m_icons; }
    QPushButton& emptyStateButton() { return *m_empty; }
    QToolButton& addButton() { return *m_add; }
    // The menu of a folder's row, as the context menu shows it.
    QMenu* menuFor(const QUuid& folderId);

signals:
    void folderSelected(const QUuid& folderId);
    void addRequested();
    void editRequested(const QUuid& folderId);
    void removeRequested(const QUuid& folderId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void paintIcons();
    void followFolders();
    void showMenuAt(const QModelIndex& index, const QPoint& globalPos);

    AppModel& m_app;
    std::unique_ptr<FolderIconCache> m_icons;
    FolderListModel* m_model = nullptr;
    FolderRowDelegate* m_delegate = nullptr;
    PrivacyHover* m_hover = nullptr;
    QListView* m_list = nullptr;
    QToolButton* m_add = nullptr;
    QPushButton* m_empty = nullptr;
    QWidget* m_emptySpacer = nullptr;
    std::optional<QUuid> m_selected;
    bool m_canEdit = false;
    bool m_selecting = false;
};

} // namespace quillmer
