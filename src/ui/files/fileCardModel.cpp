/*
 * Turns the entries that the browser state lets through into list rows, and pairs each row with
 * the thumbnail request its card needs. Signals from the state and the app model lead to one
 * rebuild, which fills local containers first and then either swaps in fresh requests under
 * unchanged rows or resets the model. The entry list and the request list share their row numbers,
 * and a hash leads from a cache key back to rows, so the three must change together.
 */
#include "ui/files/fileCardModel.h"

#include "app/appModel.h"
#include "ui/files/fileBrowserState.h"
#include "ui/files/fileBrowserText.h"
#include "ui/files/localFileThumb.h"
#include "ui/kit/privacyPaint.h"
#include "ui/kit/privacySource.h"

namespace quillmer {

FileCardModel::FileCardModel(FileBrowserState& state, Mode mode, QObject* parent)
    : QAbstractListModel(parent)
    , m_state(state)
    , m_mode(mode)
{
    connect(&state, &FileBrowserState::contentChanged, this, &FileCardModel::rebuild);
    connect(&state, &FileBrowserState::privacyModeChanged, this, &FileCardModel::rebuild);
    connect(&state.app(), &AppModel::foldersChanged, this, &FileCardModel::rebuild);
    rebuild();
}

int FileCardModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant FileCardModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const LocalFileEntry& entry = m_entries[index.row()];
    // The shown and spoken names go through PrivacyPaint, while EntryRole and PathRole hand out
    // the real entry and path, so a caller that displays those has to mask them itself.
    const QString name = PrivacyPaint::entryName(m_state.privacy(), entry.name, entry.isDirectory).text;
    switch (role) {
    case EntryRole:
        return QVariant::fromValue(entry);
    case PathRole:
        return entry.path;
    case Qt::DisplayRole:
        return name;
    case Qt::AccessibleTextRole: {
        QString text = FileBrowserText::kindText(entry.kind) + QStringLiteral(" ") + name;
        const LocalUploadBadge badge = m_state.app().localUploadBadge(entry.path, m_state.folderId());
        if (const std::optional<QString> badgeText = FileBrowserText::badgeText(badge))
            text += QStringLiteral("，") + *badgeText;
        return text;
    }
    default:
        break;
    }
    return {};
}

QStringList FileCardModel::paths() const
{
    QStringList paths;
    paths.reserve(m_entries.size());
    for (const LocalFileEntry& e : m_entries)
        paths.append(e.path);
    return paths;
}

int FileCardModel::rowOf(const QString& path) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].path == path)
            return i;
    }
    return -1;
}

std::optional<MediaThumbnailLoader::Request> FileCardModel::thumbnail(int row) const
{
    // Takes any row, so the -1 of rowOf gives no request rather than a read out of bounds.
    return row >= 0 && row < m_thumbnails.size() ? m_thumbnails[row] : std::nullopt;
}

QList<int> FileCardModel::rowsOfThumbnail(const QString& cacheKey) const
{
    return m_rowsByKey.value(cacheKey);
}

void FileCardModel::rebuild()
{
    const QList<LocalFileEntry> shown = m_state.filtered(m_state.focusEntries());
    QList<LocalFileEntry> entries = m_mode == Mode::wall ? PreviewWallLook::cards(shown) : shown;
    const PreviewWallLook::Look look = PreviewWallLook::of(m_state.folder());
    const bool privacy = m_state.privacy().isOn();
    const int size = m_mode == Mode::wall ? kPosterThumb : kGalleryThumb;

    QList<std::optional<MediaThumbnailLoader::Request>> thumbnails;
    QHash<QString, QList<int>> rowsByKey;
    thumbnails.reserve(entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        const LocalFileEntry& e = entries[i];
        const bool picture = !e.isDirectory
            && (e.kind == LocalFileEntry::Kind::video || e.kind == LocalFileEntry::Kind::image);
        // Privacy mode shows no picture, so none is asked for.
        if (!picture || privacy) {
            // An empty slot keeps this list in step with the entries: a folder at row 0 and an
            // image at row 1 give {none, request}.
            thumbnails.append(std::nullopt);
            continue;
        }
        // A video with a paired cover shows its cover. The pixel ratio is the view's, set when
        // it paints.
        // The key's modification time and size come from the listing (the cover's from its own
        // entry in the same directory), so building the cards asks the file system nothing.
        std::optional<QDateTime> modified = e.modifiedAt;
        std::optional<qint64> bytes = e.sizeBytes;
        if (e.pairedCoverPath) {
            // Cleared first, so the video's own time and size are never paired with the cover's
            // path; a cover absent from these entries leaves both unset.
            modified.reset();
            bytes.reset();
            for (const LocalFileEntry& other : entries) {
                if (other.path == *e.pairedCoverPath) {
                    modified = other.modifiedAt;
                    bytes = other.sizeBytes;
                }
            }
        }
        MediaThumbnailLoader::Request request = LocalFileThumb::request(e.pairedCoverPath.value_or(e.path), size, 1,
                                                                        modified, bytes);
        // Reads the key before the request is moved away below. Videos at rows 2 and 5 with one
        // cover give the list {2, 5}.
        rowsByKey[request.cacheKey].append(i);
        thumbnails.append(std::move(request));
    }

    if (entries == m_entries && look.shape == m_look.shape) {
        // The same cards (a refresh, a folder saved): keep the view's place; pictures follow.
        m_thumbnails = std::move(thumbnails);
        m_rowsByKey = std::move(rowsByKey);
        // With no rows the last index would be row -1, so nothing is announced.
        if (!m_entries.isEmpty())
            emit dataChanged(index(0), index(int(m_entries.size()) - 1));
        return;
    }
    // The members, the look included, change before endResetModel, because the view's modelReset
    // handler at once reads the look for its columns and searches the new rows for the current
    // path.
    beginResetModel();
    m_entries = std::move(entries);
    m_look = look;
    m_thumbnails = std::move(thumbnails);
    m_rowsByKey = std::move(rowsByKey);
    endResetModel();
}

} // namespace quillmer
