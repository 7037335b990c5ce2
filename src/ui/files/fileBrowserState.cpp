/*
 * Keeps what the file pane shows of one folder (cached listings, directory in focus, expansions,
 * filters, sort order, selection) and signals changes to it. A read goes from request to the
 * lister and returns through arrive, which settles the bookkeeping of the reading, to receive,
 * which stores the listing and has requestMissing ask for what is still wanted. m_pending maps a
 * directory's key to the request whose answer counts, with the empty string for the root. Other
 * keys are paths built on m_rootPath, so requestMissing and ensureChildrenLoaded hold back until
 * the root has answered.
 */
#include "ui/files/fileBrowserState.h"

#include "app/appModel.h"
#include "app/localPaths.h"
#include "base/text.h"
#include "platform/defaults.h"
#include "platform/mountWork.h"
#include "ui/files/previewWallLook.h"
#include "ui/kit/notAnsweringText.h"
#include "ui/kit/privacyDisplay.h"
#include "ui/kit/privacyPaint.h"
#include "ui/kit/privacySource.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace quillmer {

const QString FileBrowserState::kListModeKey = QStringLiteral("localFileListMode");

FileBrowserState::FileBrowserState(AppModel& app, std::optional<QUuid> folderId, QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_folderId(std::move(folderId))
    , m_flash(this)
    , m_privacy(PrivacySource::of(app))
{
    // The preference may change in the settings while the pane is open.
    connect(&m_privacy, &PrivacySource::changed, this, &FileBrowserState::privacyModeChanged);
}

QString FileBrowserState::shownTaskText(const QString& text, const SyncTask& task) const
{
    return PrivacyPaint::text(m_privacy, text, PrivacyDisplay::namesOf(task, m_app.folders()));
}

// The message is stored unmasked together with the names it may contain, and shownStatus masks it
// when it is read, so a line already showing follows a change of privacy mode. The folder's own
// path, name and series title are added here, so callers pass just the names of their own
// operation.
void FileBrowserState::flash(const QString& message, const QStringList& names)
{
    QStringList all = names;
    if (const std::optional<SyncFolder> f = folder())
        all << PrivacyDisplay::asFolder(f->pathDisplay) << PrivacyDisplay::asFolder(f->name)
            << PrivacyDisplay::asFolder(f->dramaSeriesTitle.value_or(QString()));
    m_flash.flash(message, all);
}

QStringList FileBrowserState::flashNames(const QStringList& paths) const
{
    QStringList names;
    for (const QString& path : paths) {
        const std::optional<LocalFileEntry> entry = findEntry(path);
        // Whether a path is a directory is known from the cached listings alone; one that is not
        // listed is passed on as a plain path.
        names << (entry && entry->isDirectory ? PrivacyDisplay::asFolder(path) : path);
    }
    return names;
}

QString FileBrowserState::shownStatus() const
{
    return PrivacyPaint::text(m_privacy, m_flash.message().value_or(QString()), m_flash.names());
}

std::optional<SyncFolder> FileBrowserState::folder() const
{
    if (!m_folderId)
        return std::nullopt;
    for (const SyncFolder& f : m_app.folders()) {
        if (f.id == *m_folderId)
            return f;
    }
    return std::nullopt;
}

std::optional<QString> FileBrowserState::loadError() const
{
    // Errors are stored by directory, so moving the focus changes which one is reported without
    // clearing the others.
    const auto it = m_listingErrors.constFind(focusDirKey());
    if (it == m_listingErrors.constEnd())
        return std::nullopt;
    return shownListingError(*it, it.key());
}

QString FileBrowserState::shownListingError(const QString& error, const QString& key) const
{
    if (!m_privacy.isOn())
        return error;
    // The model names the directory by its path below the folder; each is a folder's, masked whole.
    QStringList paths{PrivacyDisplay::asFolder(key), PrivacyDisplay::asFolder(m_rootPath)};
    // For the root "/r" and the key "/r/a/b" this adds "a/b"; the + 1 skips the slash after the
    // root.
    if (key.startsWith(m_rootPath + u'/'))
        paths << PrivacyDisplay::asFolder(key.mid(m_rootPath.size() + 1));
    return PrivacyPaint::text(m_privacy, error, paths);
}

QString FileBrowserState::keyOf(const QString& relativePath) const
{
    if (relativePath.isEmpty())
        return m_rootPath;
    // When LocalPaths::below gives no path the two parts are simply joined, so a key exists in
    // either case and the same relative path gives the same key until m_rootPath changes.
    return LocalPaths::below(m_rootPath, relativePath).value_or(m_rootPath + u'/' + relativePath);
}

QString FileBrowserState::focusDirKey() const
{
    return keyOf(m_focusRelativePath);
}

QList<LocalFileEntry> FileBrowserState::focusEntries() const
{
    if (m_focusRelativePath.isEmpty())
        return m_rootEntries;
    // An empty list can mean an empty directory or one not read yet; focusPending tells the two
    // apart.
    const auto it = m_children.find(focusDirKey());
    return it == m_children.end() ? QList<LocalFileEntry>{} : it->second;
}

bool FileBrowserState::focusPending() const
{
    // The root counts as pending just while there is nothing to show: neither old entries, which
    // stay visible during a reload, nor an error.
    if (m_focusRelativePath.isEmpty())
        return m_pending.contains(QString()) && m_rootEntries.isEmpty() && !loadError();
    // The directory's key needs the root's answer.
    return m_pending.contains(QString()) || (m_pending.contains(focusDirKey()) && !m_children.count(focusDirKey()));
}

namespace {

FileBrowserState::Lister& currentLister()
{
    // One lister is shared by all states in the process; while none has been set, request uses
    // listOnMount.
    static FileBrowserState::Lister lister;
    return lister;
}

// Directories are read a couple at a time for each mount.
constexpr MountWork::Lane listingLane{"listings", 2};

// The default: MountWork reads, in the lane of the mount that holds the directory read (a share
// mounted inside the folder, or reached through a link, is not the folder's disk), and the
// answer goes back to the GUI thread's event loop. A reading that is late is answered so first,
// and its listing follows.
void listOnMount(const SyncFolder& folder, const QString& relativePath,
                 std::function<void(FileBrowserState::DirectoryAnswer)> done)
{
    // Folder and path are captured by value, because the reading can outlast the state that asked
    // for it.
    std::function<FileBrowserState::DirectoryAnswer()> work = [folder, relativePath] {
        return FileBrowserState::listNow(folder, relativePath);
    };
    const auto notAnswering = [folder] {
        FileBrowserState::DirectoryAnswer answer;
        answer.rootPath = folder.pathDisplay;
        answer.listing.error = NotAnsweringText::folder();
        return answer;
    };
    const QString directory = LocalPaths::below(folder.pathDisplay, relativePath).value_or(folder.pathDisplay);
    // The application object is passed as the receiver and not a state, and done checks for itself
    // whether its state still exists. An empty result is reported as a directory that does not
    // answer; a delay gives the same answer marked late, after which done may be called again with
    // the listing.
    MountWork::runFor<FileBrowserState::DirectoryAnswer>(
        QCoreApplication::instance(), listingLane, {directory}, std::move(work),
        [done, notAnswering](std::optional<FileBrowserState::DirectoryAnswer> read) {
            done(read ? std::move(*read) : notAnswering());
        },
        [done, notAnswering](MountWork::Delay) {
            FileBrowserState::DirectoryAnswer answer = notAnswering();
            answer.late = true;
            done(answer);
        });
}

} // namespace

FileBrowserState::DirectoryAnswer FileBrowserState::listNow(const SyncFolder& folder, const QString& relativePath)
{
    DirectoryAnswer answer;
    answer.rootPath = AppModel::resolveFolderURL(folder).value_or(folder.pathDisplay);
    answer.listing = AppModel::listLocalEntries(folder, relativePath);
    return answer;
}

void FileBrowserState::setLister(Lister lister)
{
    currentLister() = std::move(lister);
}

// Starts a reading of a directory, or joins one already known to be late. A disk that does not
// answer would otherwise collect another blocked reading with each reload. A reading that is not
// late is not joined: a new one starts, and the older answer is ignored because m_pending then
// holds the newer id.
void FileBrowserState::request(const QString& key, const QString& relativePath, Purpose purpose)
{
    const std::optional<SyncFolder> f = folder();
    if (!f)
        return;
    const QString directory = LocalPaths::below(f->pathDisplay, relativePath).value_or(f->pathDisplay);
    if (const auto out = m_reading.constFind(directory); out != m_reading.constEnd() && out->late) {
        m_pending.insert(key, out->id);
        // Several keys or purposes can wait for one reading, so m_served may hold more than one
        // value for an id.
        m_served.insert(out->id, {key, purpose});
        return;
    }
    // An id must not be 0, since receive looks it up with m_pending.value, which gives 0 for a key
    // that is absent.
    const quint64 id = ++m_lastRequest;
    m_pending.insert(key, id);
    // The records are complete before the lister is called, because one installed through
    // setLister might answer before it returns.
    m_reading.insert(directory, Reading{id, false});
    m_served.insert(id, {key, purpose});
    auto done = [self = QPointer<FileBrowserState>(this), id, directory](DirectoryAnswer answer) {
        if (self)
            self->arrive(id, directory, answer);
    };
    if (currentLister())
        currentLister()(*f, relativePath, std::move(done));
    else
        listOnMount(*f, relativePath, std::move(done));
}

void FileBrowserState::arrive(quint64 id, const QString& directory, const DirectoryAnswer& answer)
{
    // Taken as a copy: receive can start further requests, which add to m_served while the loop
    // below is running.
    const QList<std::pair<QString, Purpose>> served = m_served.values(id);
    const auto reading = m_reading.find(directory);
    // A newer reading of the same directory may have replaced this one in m_reading; its record
    // must then be neither marked late nor erased.
    const bool newest = reading != m_reading.end() && reading->id == id;
    if (answer.late) {
        if (newest)
            reading->late = true;
    } else {
        // Cleared before receive is called, so a request made from there starts a fresh reading
        // and does not join a finished one. A late answer skips this and keeps its entry in
        // m_served, since the real listing is still to be delivered to the same receivers.
        if (newest)
            m_reading.erase(reading);
        m_served.remove(id);
    }
    for (const auto& [key, purpose] : served)
        receive(key, id, purpose, answer);
}

// Stores one answer for one key. An answer whose id is no longer the pending one is dropped, which
// is how requests from before a reload lose their effect. A late answer leaves the key pending, so
// that the listing can still follow.
void FileBrowserState::receive(const QString& key, quint64 id, Purpose purpose, DirectoryAnswer answer)
{
    // Overtaken by a newer request for the directory, or dropped by a reload.
    if (m_pending.value(key) != id)
        return;
    if (answer.late) {
        noteLate(key, purpose, *answer.listing.error);
        return;
    }
    m_pending.remove(key);
    lookElsewhere(key, answer.listing.entries);
    QList<LocalFileEntry> entries = sorted(answer.listing.entries, m_sortKey);
    const std::optional<QString>& error = answer.listing.error;
    if (purpose == Purpose::root) {
        // What a late reading said of the folder's directory is replaced by what it found.
        m_listingErrors.remove(m_rootPath);
        // Changes only after the error filed under the old path is removed, as that entry could
        // not be found by the new path. From here on keyOf builds the keys of subdirectories on
        // the resolved path.
        m_rootPath = answer.rootPath;
        m_rootEntries = std::move(entries);
        if (error) {
            m_listingErrors.insert(m_rootPath, *error);
            if (const std::optional<SyncFolder> f = folder()) {
                const QString text = *error;
                // The failure is also recorded on the model's folder, so it outlives this state.
                m_app.updateFolder(f->id, [&text](SyncFolder& folder) { folder.lastError = text; });
            }
        } else {
            m_listingErrors.remove(m_rootPath);
        }
        // Stale directories the user no longer looks at are not read again.
        for (auto it = m_children.begin(); it != m_children.end();) {
            if (m_stale.contains(it->first) && it->first != focusDirKey() && !m_expanded.contains(it->first)) {
                // The two removals come before the erase, because it->first belongs to the node
                // that erase destroys.
                m_stale.remove(it->first);
                m_listingErrors.remove(it->first);
                it = m_children.erase(it);
            } else {
                ++it;
            }
        }
    } else {
        // Stored even when the reading failed. The key then counts as present and no longer stale,
        // so requestMissing below does not ask for the failing directory again and again.
        m_children[key] = std::move(entries);
        m_stale.remove(key);
        if (!error)
            m_listingErrors.remove(key);
        else if (purpose == Purpose::focus || key == focusDirKey())
            m_listingErrors.insert(key, *error);
        // Just a directory the user has opened reports its failure on the status line; a refresh
        // of one already shown fails without a message.
        if (error && purpose == Purpose::children)
            flash(shownListingError(*error, key));
    }
    // Has to run before the check for an empty m_pending, since it may start more readings. In the
    // other order a selected path inside a directory still to be read would be taken for missing
    // and dropped.
    requestMissing();
    if (m_pending.isEmpty()) {
        // Every directory read again: what is selected but no longer listed leaves the selection.
        if (m_selection.dropMissing([this](const QString& p) { return findEntry(p).has_value(); }))
            emit selectionChanged();
    }
    emit contentChanged();
}

void FileBrowserState::noteLate(const QString& key, Purpose purpose, const QString& error)
{
    // What is listed stays; the directory says it does not answer until its listing comes.
    const QString shownKey = purpose == Purpose::root ? m_rootPath : key;
    m_listingErrors.insert(shownKey, error);
    if (purpose == Purpose::children)
        flash(shownListingError(error, key));
    emit contentChanged();
}

// Starts a separate look at each entry marked elsewhere, in the lane for that entry's own path, so
// the rest of the listing is shown without waiting for it.
void FileBrowserState::lookElsewhere(const QString& key, const QList<LocalFileEntry>& entries)
{
    for (const LocalFileEntry& entry : entries) {
        if (!entry.elsewhere)
            continue;
        std::function<LocalFileEntry()> work = [entry] { return AppModel::lookAtElsewhere(entry); };
        // Late, the entry shows it does not answer; what the look finds replaces it when it comes.
        LocalFileEntry late = entry;
        late.notAnswering = true;
        // Remembers what the list currently holds for this entry, shared by both callbacks. After
        // a delay it is the late form, so the final result searches for that one; with the
        // original entry it would find nothing to replace.
        auto shown = std::make_shared<LocalFileEntry>(entry);
        MountWork::runFor<LocalFileEntry>(
            this, listingLane, {entry.path}, std::move(work),
            [this, key, shown, late](std::optional<LocalFileEntry> looked) {
                settleElsewhere(key, *shown, looked.value_or(late));
            },
            [this, key, shown, late](MountWork::Delay) {
                // A further delay call finds the late form already shown and does nothing.
                if (*shown != late) {
                    settleElsewhere(key, *shown, late);
                    *shown = late;
                }
            });
    }
}

// Replaces one listed entry by what the look at it found. The entry is searched by its whole value
// and not by its path, and the list is sorted again because the new details can move it. A
// directory dropped from the cache in the meantime is passed over.
void FileBrowserState::settleElsewhere(const QString& key, const LocalFileEntry& listed, const LocalFileEntry& looked)
{
    QList<LocalFileEntry>* list = nullptr;
    if (key.isEmpty()) {
        list = &m_rootEntries;
    } else if (const auto it = m_children.find(key); it != m_children.end()) {
        list = &it->second;
    }
    if (!list)
        return;
    // Only the entry as listed takes what was found: one listed anew has its own look under way.
    const auto entry = std::find(list->begin(), list->end(), listed);
    if (entry == list->end())
        return;
    *entry = looked;
    *list = sorted(*list, m_sortKey);
    emit contentChanged();
}

// Asks for the directory in focus and the expanded ones that are neither cached and current nor
// already on their way. receive calls it after each listing it accepts.
void FileBrowserState::requestMissing()
{
    if (m_pending.contains(QString()) || !folder())
        return;
    const auto wanted = [this](const QString& key) {
        return !m_pending.contains(key) && (!m_children.count(key) || m_stale.contains(key));
    };
    if (!m_focusRelativePath.isEmpty() && wanted(focusDirKey()))
        request(focusDirKey(), m_focusRelativePath, Purpose::focus);
    for (const QString& path : std::as_const(m_expanded)) {
        if (!wanted(path))
            continue;
        // An expanded directory is found once its parent is listed, so nested ones load level by
        // level: with "/r/a" and "/r/a/b" both expanded, the listing of "/r/a" makes "/r/a/b"
        // known and the next call requests it. A stale directory gets the refresh purpose, which
        // keeps a failure off the status line.
        if (const std::optional<LocalFileEntry> entry = findEntry(path); entry && entry->isDirectory)
            request(path, entry->relativePath, m_stale.contains(path) ? Purpose::refresh : Purpose::children);
    }
}

void FileBrowserState::reloadRoot()
{
    const std::optional<SyncFolder> f = folder();
    // Answers still under way lose their claim here. m_reading is kept, so a directory with a late
    // reading is joined by the new request and not read a second time.
    m_pending.clear();
    if (!f) {
        m_children.clear();
        m_stale.clear();
        m_listingErrors.clear();
        m_rootPath.clear();
        m_rootEntries.clear();
        emit contentChanged();
        return;
    }
    // Until the root has been resolved the configured path serves as the base for keys; receive
    // replaces it with the path the answer brings.
    if (m_rootPath.isEmpty())
        m_rootPath = f->pathDisplay;
    // What is shown stays until its new listing replaces it.
    for (const auto& [path, entries] : m_children)
        m_stale.insert(path);
    request(QString(), QString(), Purpose::root);
    emit contentChanged();
}

void FileBrowserState::loadChildren(const LocalFileEntry& entry)
{
    // A cached listing is enough even if it is stale; reading those again is left to
    // requestMissing.
    if (!folder() || !entry.isDirectory || m_children.count(entry.path) || m_pending.contains(entry.path))
        return;
    request(entry.path, entry.relativePath, Purpose::children);
    emit contentChanged();
}

// Reads the directory coming into focus unless it is cached or already requested. The root needs
// no reading here, as reloadRoot takes care of it.
void FileBrowserState::ensureChildrenLoaded(const QString& relativePath)
{
    if (!folder() || relativePath.isEmpty())
        return;
    // Without the root's answer the directory's key is not known yet; the answer asks for it.
    if (m_pending.contains(QString()))
        return;
    const QString key = keyOf(relativePath);
    if (m_children.count(key) || m_pending.contains(key))
        return;
    request(key, relativePath, Purpose::focus);
    emit contentChanged();
}

void FileBrowserState::toggleExpand(const LocalFileEntry& entry)
{
    if (!entry.isDirectory)
        return;
    // remove returns true when the directory was expanded, which makes this the collapse. Its
    // listing stays cached, so opening it again shows the entries without a reading.
    if (m_expanded.remove(entry.path)) {
        emit contentChanged();
        return;
    }
    m_expanded.insert(entry.path);
    loadChildren(entry);
    emit contentChanged();
}

// Searches the cached listings and returns a copy. An empty result means not listed, which is not
// the same as not on the disk.
std::optional<LocalFileEntry> FileBrowserState::findEntry(const QString& path) const
{
    for (const LocalFileEntry& e : m_rootEntries) {
        if (e.path == path)
            return e;
    }
    for (const auto& [dir, entries] : m_children) {
        for (const LocalFileEntry& e : entries) {
            if (e.path == path)
                return e;
        }
    }
    return std::nullopt;
}

void FileBrowserState::setSearchText(const QString& text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    emit contentChanged();
}

void FileBrowserState::setKindFilter(LocalFileKindFilter filter)
{
    if (m_kindFilter == filter)
        return;
    m_kindFilter = filter;
    emit contentChanged();
}

void FileBrowserState::setSortKey(LocalFileSort key)
{
    if (m_sortKey == key)
        return;
    m_sortKey = key;
    // The cached lists are kept in the chosen order, so a new key has to reorder them before the
    // views read them again.
    resortCache();
    emit contentChanged();
}

void FileBrowserState::resortCache()
{
    m_rootEntries = sorted(m_rootEntries, m_sortKey);
    for (auto& [dir, entries] : m_children)
        entries = sorted(entries, m_sortKey);
}

QString FileBrowserState::listMode() const
{
    const QString mode = m_app.defaults().string(kListModeKey).value_or(QStringLiteral("list"));
    // An unset or unknown stored value falls back to the list, so callers get one of three modes.
    if (mode == QLatin1String("gallery") || mode == QLatin1String("preview"))
        return mode;
    return QStringLiteral("list");
}

void FileBrowserState::setListMode(const QString& mode)
{
    // Compares with the stored value and not with listMode: while nothing is stored, choosing
    // "list" still writes it and emits the signal.
    if (m_app.defaults().string(kListModeKey) == mode)
        return;
    m_app.defaults().setString(kListModeKey, mode);
    emit listModeChanged();
}

QList<LocalFileEntry> FileBrowserState::filtered(const QList<LocalFileEntry>& entries) const
{
    // A search text of blanks alone trims to nothing and hides no entry.
    const QString needle = text::trimmed(m_searchText);
    QList<LocalFileEntry> kept;
    for (const LocalFileEntry& e : entries) {
        if (!matches(m_kindFilter, e))
            continue;
        if (!needle.isEmpty() && !e.name.contains(needle, Qt::CaseInsensitive))
            continue;
        kept.append(e);
    }
    return sorted(kept, m_sortKey);
}

// Turns the cached listings into rows in display order, each directory followed directly by its
// children one level deeper. Filters apply at each level, so a directory that does not match the
// search hides its children too, even those that would match.
QList<LocalFileTreeRow> FileBrowserState::flatten(const QList<LocalFileEntry>& entries, int depth) const
{
    QList<LocalFileTreeRow> rows;
    for (const LocalFileEntry& e : entries) {
        rows.append({e, depth});
        if (e.isDirectory && m_expanded.contains(e.path)) {
            const auto it = m_children.find(e.path);
            if (it != m_children.end())
                rows.append(flatten(filtered(it->second), depth + 1));
        }
    }
    return rows;
}

QList<LocalFileTreeRow> FileBrowserState::treeRows() const
{
    return flatten(filtered(focusEntries()), 0);
}

int FileBrowserState::shownCount(const QString& mode) const
{
    // Gallery and preview count just the directory in focus, while the list also counts the rows
    // of expanded directories: 3 entries, one of them open with 4 matching children, make 3 for
    // the gallery and 7 for the list.
    const QList<LocalFileEntry> shown = filtered(focusEntries());
    if (mode == QLatin1String("gallery"))
        return int(shown.size());
    if (mode == QLatin1String("preview"))
        return int(std::count_if(shown.begin(), shown.end(), PreviewWallLook::keeps));
    return int(treeRows().size());
}

// Counts the entries of the directory in focus that the given filter would keep, regardless of the
// search text and of the filter now active.
int FileBrowserState::chipCount(LocalFileKindFilter filter) const
{
    const QList<LocalFileEntry> entries = focusEntries();
    return int(std::count_if(entries.begin(), entries.end(),
                             [filter](const LocalFileEntry& e) { return matches(filter, e); }));
}

void FileBrowserState::setFocusRelativePath(const QString& relativePath)
{
    // Set before anything is emitted, so slots called by clearSelection already see the new
    // directory. If the root is still pending, ensureChildrenLoaded returns without a request and
    // requestMissing makes it when the root has answered.
    m_focusRelativePath = relativePath;
    clearSelection();
    ensureChildrenLoaded(relativePath);
    emit contentChanged();
}

void FileBrowserState::click(const QString& path, Qt::KeyboardModifiers modifiers)
{
    // Builds the row order a Shift range runs over from the tree as shown. A view with another
    // order passes its own rows to the overload.
    QStringList rows;
    for (const LocalFileTreeRow& r : treeRows())
        rows.append(r.entry.path);
    click(path, modifiers, rows);
}

void FileBrowserState::click(const QString& path, Qt::KeyboardModifiers modifiers, const QStringList& rows)
{
    // Control is tested first, so it wins when Shift is held as well.
    FileSelection::Click kind = FileSelection::Click::plain;
    if (modifiers & Qt::ControlModifier)
        kind = FileSelection::Click::toggle;
    else if (modifiers & Qt::ShiftModifier)
        kind = FileSelection::Click::extend;
    m_selection.click(path, kind, rows);
    emit selectionChanged();
}

void FileBrowserState::selectOnly(const QString& path)
{
    m_selection.selectOnly(path);
    emit selectionChanged();
}

void FileBrowserState::clearSelection()
{
    // An anchor can remain while nothing is selected; it is cleared too, so that a later Shift
    // click does not extend from it.
    if (m_selection.isEmpty() && !m_selection.anchor())
        return;
    m_selection.clear();
    emit selectionChanged();
}

void FileBrowserState::renameSelected(const QString& from, const QString& to)
{
    m_selection.rename(from, to);
    emit selectionChanged();
}

void FileBrowserState::dropFromSelection(const QStringList& gone)
{
    if (gone.isEmpty())
        return;
    const QSet<QString> goneSet(gone.begin(), gone.end());
    // dropMissing keeps the paths for which the predicate is true, hence the negation; the signal
    // goes out only if something was dropped.
    if (m_selection.dropMissing([&goneSet](const QString& p) { return !goneSet.contains(p); }))
        emit selectionChanged();
}

} // namespace quillmer
