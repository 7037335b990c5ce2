#include "ui/files/fileBrowserState.h"

#include "app/appModel.h"
#include "app/localPaths.h"
#include "base/text.h"
#include "platform/defaults.h"
#include "ui/files/previewWallLook.h"
#include "ui/kit/shellSettings.h"

#include <QFileInfo>

#include <algorithm>

namespace quillmer {

const QString FileBrowserState::kListModeKey = QStringLiteral("localFileListMode");

FileBrowserState::FileBrowserState(AppModel& app, std::optional<QUuid> folderId, QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_folderId(std::move(folderId))
    , m_flash(this)
{
    m_privacyMode = ShellSettings::privacyMode(app.defaults());
    // The preference may change in the settings while the pane is open.
    connect(&app, &AppModel::settingsChanged, this,
            [this] { setPrivacyMode(ShellSettings::privacyMode(m_app.defaults())); });
}

void FileBrowserState::setPrivacyMode(bool on)
{
    if (m_privacyMode == on)
        return;
    m_privacyMode = on;
    emit privacyModeChanged();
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
    const auto it = m_listingErrors.constFind(focusDirKey());
    if (it == m_listingErrors.constEnd())
        return std::nullopt;
    return *it;
}

QString FileBrowserState::focusDirKey() const
{
    if (m_focusRelativePath.isEmpty())
        return m_rootPath;
    return LocalPaths::below(m_rootPath, m_focusRelativePath).value_or(m_rootPath + u'/' + m_focusRelativePath);
}

QList<LocalFileEntry> FileBrowserState::focusEntries() const
{
    if (m_focusRelativePath.isEmpty())
        return m_rootEntries;
    const auto it = m_children.find(focusDirKey());
    return it == m_children.end() ? QList<LocalFileEntry>{} : it->second;
}

QList<LocalFileEntry> FileBrowserState::list(const QString& relativePath, std::optional<QString>* error) const
{
    const std::optional<SyncFolder> f = folder();
    if (!f)
        return {};
    LocalListing listing = m_app.listLocalEntries(*f, relativePath);
    if (error)
        *error = listing.error;
    return sorted(listing.entries, m_sortKey);
}

void FileBrowserState::reloadRoot()
{
    const std::optional<SyncFolder> f = folder();
    m_children.clear();
    m_listingErrors.clear();
    if (!f) {
        m_rootPath.clear();
        m_rootEntries.clear();
        emit contentChanged();
        return;
    }
    m_rootPath = m_app.resolveFolderURL(*f).value_or(f->pathDisplay);
    std::optional<QString> error;
    m_rootEntries = list(QString(), &error);
    if (error) {
        m_listingErrors.insert(m_rootPath, *error);
        const QString text = *error;
        m_app.updateFolder(f->id, [&text](SyncFolder& folder) { folder.lastError = text; });
    }
    if (!m_focusRelativePath.isEmpty())
        ensureChildrenLoaded(m_focusRelativePath);

    // Parents before their descendants, so nested expanded directories are found in one pass.
    QStringList expanded(m_expanded.begin(), m_expanded.end());
    std::sort(expanded.begin(), expanded.end(),
              [](const QString& a, const QString& b) { return a.size() != b.size() ? a.size() < b.size() : a < b; });
    for (const QString& path : std::as_const(expanded)) {
        if (m_children.count(path))
            continue;
        if (const std::optional<LocalFileEntry> entry = findEntry(path); entry && entry->isDirectory)
            m_children[path] = list(entry->relativePath, nullptr);
    }
    dropMissingFromSelection();
    emit contentChanged();
}

void FileBrowserState::loadChildren(const LocalFileEntry& entry)
{
    if (!folder() || !entry.isDirectory || m_children.count(entry.path))
        return;
    std::optional<QString> error;
    m_children[entry.path] = list(entry.relativePath, &error);
    if (error)
        flash(*error);
    emit contentChanged();
}

void FileBrowserState::ensureChildrenLoaded(const QString& relativePath)
{
    if (!folder() || relativePath.isEmpty())
        return;
    const QString key = LocalPaths::below(m_rootPath, relativePath).value_or(m_rootPath + u'/' + relativePath);
    if (m_children.count(key))
        return;
    std::optional<QString> error;
    m_children[key] = list(relativePath, &error);
    if (error)
        m_listingErrors.insert(key, *error);
    else
        m_listingErrors.remove(key);
    emit contentChanged();
}

void FileBrowserState::toggleExpand(const LocalFileEntry& entry)
{
    if (!entry.isDirectory)
        return;
    if (m_expanded.remove(entry.path)) {
        emit contentChanged();
        return;
    }
    m_expanded.insert(entry.path);
    loadChildren(entry);
    emit contentChanged();
}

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
    if (mode == QLatin1String("gallery") || mode == QLatin1String("preview"))
        return mode;
    return QStringLiteral("list");
}

void FileBrowserState::setListMode(const QString& mode)
{
    if (m_app.defaults().string(kListModeKey) == mode)
        return;
    m_app.defaults().setString(kListModeKey, mode);
    emit listModeChanged();
}

QList<LocalFileEntry> FileBrowserState::filtered(const QList<LocalFileEntry>& entries) const
{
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
    const QList<LocalFileEntry> shown = filtered(focusEntries());
    if (mode == QLatin1String("gallery"))
        return int(shown.size());
    if (mode == QLatin1String("preview"))
        return int(std::count_if(shown.begin(), shown.end(), PreviewWallLook::keeps));
    return int(treeRows().size());
}

int FileBrowserState::chipCount(LocalFileKindFilter filter) const
{
    const QList<LocalFileEntry> entries = focusEntries();
    return int(std::count_if(entries.begin(), entries.end(),
                             [filter](const LocalFileEntry& e) { return matches(filter, e); }));
}

void FileBrowserState::setFocusRelativePath(const QString& relativePath)
{
    m_focusRelativePath = relativePath;
    clearSelection();
    ensureChildrenLoaded(relativePath);
    emit contentChanged();
}

void FileBrowserState::click(const QString& path, Qt::KeyboardModifiers modifiers)
{
    QStringList rows;
    for (const LocalFileTreeRow& r : treeRows())
        rows.append(r.entry.path);
    click(path, modifiers, rows);
}

void FileBrowserState::click(const QString& path, Qt::KeyboardModifiers modifiers, const QStringList& rows)
{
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

void FileBrowserState::dropMissingFromSelection()
{
    if (m_selection.dropMissing([](const QString& p) { return QFileInfo::exists(p); }))
        emit selectionChanged();
}

} // namespace quillmer
