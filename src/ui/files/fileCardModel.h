#pragma once

#include "model/localFileEntry.h"
#include "ui/files/previewWallLook.h"
#include "ui/kit/mediaThumbnailLoader.h"

#include <QAbstractListModel>
#include <QHash>
#include <QMetaType>

namespace quillmer {

class FileBrowserState;

// The cards of the gallery (every shown entry of the directory) or of the preview wall (its
// videos and folders), rebuilt whenever the state's content, privacy mode or the folder changes.
// Each image or video card carries its thumbnail request, made here (it reads the file's status)
// so that painting only asks the loader what it holds.
class FileCardModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Mode { gallery, wall };
    enum Role { EntryRole = Qt::UserRole + 1, PathRole };

    // Thumbnail sizes in points: gallery tiles and wall posters.
    static constexpr int kGalleryThumb = 120;
    static constexpr int kPosterThumb = 240;

    FileCardModel(FileBrowserState& state, Mode mode, QObject* parent = nullptr);

    Mode mode() const { return m_mode; }
    const FileBrowserState& state() const { return m_state; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const QList<LocalFileEntry>& entries() const { return m_entries; }
    QStringList paths() const;
    int rowOf(const QString& path) const;
    // The wall's shape (the gallery ignores it).
    const PreviewWallLook::Look& wallLook() const { return m_look; }
    // The thumbnail request of a card (none for folders, other files, and in privacy mode).
    std::optional<MediaThumbnailLoader::Request> thumbnail(int row) const;
    // The rows whose thumbnail has this cache key (a cover shared by two videos gives two).
    QList<int> rowsOfThumbnail(const QString& cacheKey) const;

    void rebuild();

private:
    FileBrowserState& m_state;
    Mode m_mode;
    PreviewWallLook::Look m_look;
    QList<LocalFileEntry> m_entries;
    QList<std::optional<MediaThumbnailLoader::Request>> m_thumbnails;
    QHash<QString, QList<int>> m_rowsByKey;
};

} // namespace quillmer

Q_DECLARE_METATYPE(quillmer::LocalFileEntry)
