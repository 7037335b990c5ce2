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

#include <functional>
#include <map>
#include <optional>

namespace quillmer {

class AppModel;
class PrivacySource;
struct SyncTask;

// What the file browser's three modes share: the listing of one sync folder (root and cached
// sub-directories), the directory shown, search, kind filter and order, the expanded
// directories, the selection, the display mode and the status line. Directories are read off
// the GUI thread (a mount that stopped answering must not freeze the window): each listing is
// applied when it arrives, in the cache under its own directory, and an answer overtaken by a
// newer request for the same directory, or by a reload, is dropped. The cache holds every list
// in the current order.
class FileBrowserState : public QObject {
    Q_OBJECT
public:
    // The defaults key of the display mode: "list" (tree), "gallery" or "preview".
    static const QString kListModeKey;

    // A directory as read: the folder's directory as it resolved then, and the listing.
    struct DirectoryAnswer {
        QString rootPath;
        LocalListing listing;
        // Not the listing yet: its reading is late (the error says the folder does not answer),
        // and the listing follows once it comes back.
        bool late = false;
    };
    // Reads a directory below a folder somewhere and hands the answer to `done` on the GUI
    // thread, later or at once.
    using Lister = std::function<void(const SyncFolder& folder, const QString& relativePath,
                                      std::function<void(DirectoryAnswer)> done)>;
    // Reads a directory on the calling thread (any thread): it may wait long on a dead mount.
    static DirectoryAnswer listNow(const SyncFolder& folder, const QString& relativePath);
    // How every state reads its directories; none restores the default, MountWork's threads
    // (a folder whose reading is late shows the error that says it does not answer until its
    // listing comes).
    static void setLister(Lister lister);

    FileBrowserState(AppModel& app, std::optional<QUuid> folderId, QObject* parent = nullptr);

    AppModel& app() const { return m_app; }
    // The browsed folder as the model holds it now; none without a folder id or once it is gone.
    std::optional<SyncFolder> folder() const;
    const std::optional<QUuid>& folderId() const { return m_folderId; }

    // ---- Listings
    const QList<LocalFileEntry>& rootEntries() const { return m_rootEntries; }
    const std::map<QString, QList<LocalFileEntry>>& childrenByPath() const { return m_children; }
    const QSet<QString>& expandedPaths() const { return m_expanded; }
    // The listing error of the directory shown, if listing it failed (its path masked in privacy
    // mode).
    std::optional<QString> loadError() const;
    // The folder's directory (as listings name their entries), then the directory shown.
    QString rootPath() const { return m_rootPath; }
    QString focusDirKey() const;
    // The directory shown, as listed; empty while not listed.
    QList<LocalFileEntry> focusEntries() const;
    // The directory shown has no listing yet and is being read.
    bool focusPending() const;
    // Some directory is being read.
    bool listing() const { return !m_pending.isEmpty(); }

    // Reads the root again, then the directory shown and every expanded directory; each keeps
    // its old listing until the new one arrives, other cached directories are dropped. Once all
    // have arrived, selected paths no longer listed leave the selection. A root error is written
    // into the folder's last error.
    void reloadRoot();
    // Reads a directory entry's children into the cache unless cached or under way; an error
    // goes to the status line.
    void loadChildren(const LocalFileEntry& entry);
    // Reads the directory at a relative path into the cache unless cached or under way; an
    // error becomes the directory's load error.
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
    // Drops these paths (found gone off the GUI thread) from the selection.
    void dropFromSelection(const QStringList& gone);

    // ---- Privacy mode ("privacyMode" in the defaults): names masked, no thumbnails.
    // Where the painted names and the thumbnails read it (see `PrivacyPaint`).
    const PrivacySource& privacy() const { return m_privacy; }
    // A text about a task of this folder (its error) as the browser shows it: in privacy mode with
    // the task's names and paths and the folder's masked.
    QString shownTaskText(const QString& text, const SyncTask& task) const;

    // ---- Status line
    StatusFlash& status() { return m_flash; }
    // A status message that may name the user's files: `names` (and the folder's own path and
    // name) are masked whenever it is shown in privacy mode.
    void flash(const QString& message, const QStringList& names = {});
    // The paths as a flash names them: a loaded directory's as a folder's, masked whole.
    QStringList flashNames(const QStringList& paths) const;
    // The status line's text as it is to be shown now.
    QString shownStatus() const;

signals:
    // Listings, filters, order, expansion or the directory shown changed.
    void contentChanged();
    void selectionChanged();
    void listModeChanged();
    void privacyModeChanged();

private:
    // What an answer is for: the root, the directory shown (its error is its load error), an
    // expanded directory (its error is flashed), or one read again after a reload (error kept quiet).
    enum class Purpose { root, focus, children, refresh };
    // Asks for a directory (key: its absolute path; the root's is empty); any earlier request
    // for it is overtaken. A reading of the same directory that is out and late (its mount is
    // slow or does not answer) is waited for, not started again: its answer serves this request
    // too; one that is not late is overtaken by a fresh one.
    void request(const QString& key, const QString& relativePath, Purpose purpose);
    // A reading came back (or said it is late): every request it serves takes it.
    void arrive(quint64 id, const QString& directory, const DirectoryAnswer& answer);
    void receive(const QString& key, quint64 id, Purpose purpose, DirectoryAnswer answer);
    void noteLate(const QString& key, Purpose purpose, const QString& error);
    // Looks at the entries listed `elsewhere` on the file systems that hold them; each look that
    // comes back (or finds its file system silent) settles its entry in the directory `key`.
    void lookElsewhere(const QString& key, const QList<LocalFileEntry>& entries);
    void settleElsewhere(const QString& key, const LocalFileEntry& listed, const LocalFileEntry& looked);
    // A listing error of the directory at `key` as shown: in privacy mode with its path masked.
    QString shownListingError(const QString& error, const QString& key) const;
    // Asks for the directory shown and the expanded directories that lack a current listing and
    // whose entry is listed; none while the root is being read.
    void requestMissing();
    QString keyOf(const QString& relativePath) const;
    void resortCache();

    AppModel& m_app;
    std::optional<QUuid> m_folderId;
    QString m_rootPath;
    QList<LocalFileEntry> m_rootEntries;
    std::map<QString, QList<LocalFileEntry>> m_children;
    // Cached directories kept from before a reload, to be read again.
    QSet<QString> m_stale;
    // The directories being read, by key, with the request whose answer counts.
    QHash<QString, quint64> m_pending;
    quint64 m_lastRequest = 0;
    // The newest reading out of each directory, and whether it is late; the requests each
    // reading serves.
    struct Reading {
        quint64 id = 0;
        bool late = false;
    };
    QHash<QString, Reading> m_reading;
    QMultiHash<quint64, std::pair<QString, Purpose>> m_served;
    QSet<QString> m_expanded;
    // Listing errors of directories shown, by directory key; the one of the directory shown is
    // its load error, so going back to a readable directory shows it again.
    QHash<QString, QString> m_listingErrors;
    QString m_searchText;
    LocalFileKindFilter m_kindFilter = LocalFileKindFilter::all;
    LocalFileSort m_sortKey = LocalFileSort::nameAsc;
    QString m_focusRelativePath;
    FileSelection m_selection;
    StatusFlash m_flash;
    PrivacySource& m_privacy;
};

} // namespace quillmer
