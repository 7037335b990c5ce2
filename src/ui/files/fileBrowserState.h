#pragma once

#include "model/localFileEntry.h"
#include "model/syncFolder.h"
#include "ui/files/fileSelection.h"
#include "ui/files/localFileKindFilter.h"
#include "ui/files/localFileSort.h"
#include "ui/files/localFileTreeRow.h"
#include "ui/files/statusFlash.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <map>
#include <optional>

namespace quillmer {

class AppModel;

// What the file browser's three modes share: the listing of one sync folder (root and cached
// sub-directories), the directory shown, search, kind filter and order, the expanded
// directories, the selection, the display mode and the status line. Listings are synchronous
// calls into the model on the GUI thread; the cache holds every list in the current order.
class FileBrowserState : public QObject {
    Q_OBJECT
public:
    // The defaults key of the display mode: "list" (tree), "gallery" or "preview".
    static const QString kListModeKey;

    FileBrowserState(AppModel& app, std::optional<QUuid> folderId, QObject* parent = nullptr);

    AppModel& app() const { return m_app; }
    // The browsed folder as the model holds it now; none without a folder id or once it is gone.
    std::optional<SyncFolder> folder() const;
    const std::optional<QUuid>& folderId() const { return m_folderId; }

    // ---- Listings
    const QList<LocalFileEntry>& rootEntries() const { return m_rootEntries; }
    const std::map<QString, QList<LocalFileEntry>>& childrenByPath() const { return m_children; }
    const QSet<QString>& expandedPaths() const { return m_expanded; }
    // The listing error of the directory shown, if listing it failed.
    std::optional<QString> loadError() const;
    // The folder's directory (as listings name their entries), then the directory shown.
    QString rootPath() const { return m_rootPath; }
    QString focusDirKey() const;
    // The directory shown, as listed; empty while not listed.
    QList<LocalFileEntry> focusEntries() const;

    // Lists the root again, drops the cache and lists the directory shown and every expanded
    // directory again; selected paths that no longer exist leave the selection. A root error is
    // written into the folder's last error.
    void reloadRoot();
    // A directory entry's children into the cache unless cached; an error goes to the status line.
    void loadChildren(const LocalFileEntry& entry);
    // The directory at a relative path into the cache unless cached; an error becomes the
    // directory's load error.
    void ensureChildrenLoaded(const QString& relativePath);
    void toggleExpand(const LocalFileEntry& entry);
    // A loaded entry by absolute path: the root first, then the cached directories.
    std::optional<LocalFileEntry> findEntry(const QString& path) const;

    // ---- What is shown
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    LocalFileKindFilter kindFilter() const { return m_kindFilter; }
    void setKindFilter(LocalFileKindFilter filter);
    LocalFileSort sortKey() const { return m_sortKey; }
    // Re-sorts the root and every cached directory.
    void setSortKey(LocalFileSort key);
    // "list", "gallery" or "preview"; anything else stored reads as "list".
    QString listMode() const;
    void setListMode(const QString& mode);

    // Kind filter, then the trimmed search text in the name (case-insensitive), then the order.
    QList<LocalFileEntry> filtered(const QList<LocalFileEntry>& entries) const;
    // Each entry, then (for an expanded directory) its filtered children one level deeper.
    QList<LocalFileTreeRow> flatten(const QList<LocalFileEntry>& entries, int depth) const;
    QList<LocalFileTreeRow> treeRows() const;
    // How many items a mode shows: the gallery its cards, the preview wall its videos and
    // folders, the tree ("list", and any other value) its rows, expanded children included.
    int shownCount(const QString& mode) const;
    // A kind chip's count: the shown directory's items of that kind, before search and filter.
    int chipCount(LocalFileKindFilter filter) const;

    // ---- The directory shown
    const QString& focusRelativePath() const { return m_focusRelativePath; }
    // Shows the directory at the relative path ("" the root), clears the selection, lists it.
    void setFocusRelativePath(const QString& relativePath);

    // ---- Selection
    const FileSelection& selection() const { return m_selection; }
    // A click on a row: Ctrl toggles, Shift extends over the rows shown, else the row alone.
    void click(const QString& path, Qt::KeyboardModifiers modifiers);
    // The same over other rows than the tree's (the gallery's cards, in their order).
    void click(const QString& path, Qt::KeyboardModifiers modifiers, const QStringList& rows);
    void selectOnly(const QString& path);
    void clearSelection();
    // After a rename: the selected path (and what lies under it) takes the new path.
    void renameSelected(const QString& from, const QString& to);
    // Drops selected paths that no longer exist.
    void dropMissingFromSelection();

    // ---- Privacy mode ("privacyMode" in the defaults): names masked, no thumbnails.
    bool privacyMode() const { return m_privacyMode; }
    void setPrivacyMode(bool on);

    // ---- Status line
    StatusFlash& status() { return m_flash; }
    void flash(const QString& message) { m_flash.flash(message); }

signals:
    // Listings, filters, order, expansion or the directory shown changed.
    void contentChanged();
    void selectionChanged();
    void listModeChanged();
    void privacyModeChanged();

private:
    QList<LocalFileEntry> list(const QString& relativePath, std::optional<QString>* error) const;
    void resortCache();

    AppModel& m_app;
    std::optional<QUuid> m_folderId;
    QString m_rootPath;
    QList<LocalFileEntry> m_rootEntries;
    std::map<QString, QList<LocalFileEntry>> m_children;
    QSet<QString> m_expanded;
    // Listing errors of directories shown, by directory key; the one of the directory shown is
    // its load error, so going back to a readable directory shows it again.
    QHash<QString, QString> m_listingErrors;
    QString m_searchText;
    LocalFileKindFilter m_kindFilter = LocalFileKindFilter::all;
    LocalFileSort m_sortKey = LocalFileSort::nameAsc;
    QString m_focusRelativePath;
    FileSelection m_selection;
    bool m_privacyMode = false;
    StatusFlash m_flash;
};

} // namespace quillmer
