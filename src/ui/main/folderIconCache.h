#pragma once

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPalette>
#include <QPixmap>
#include <QUuid>

#include <optional>

namespace quillmer {

// The folder icons of the sidebar, looked up once per folder and path and kept. The look-up
// asks the file system, which can hang for long on a network mount that stopped answering, so it
// runs on MountWork's threads: until its answer arrives (however late a mount that stopped
// answering gives it) the row shows the generic folder icon, and `iconReady` asks for the
// repaint. A look-up under way is never started again.
class FolderIconCache : public QObject {
    Q_OBJECT
public:
    explicit FolderIconCache(QObject* parent = nullptr);

    // The icon of the folder at `path` (the generic folder icon where nothing is there, or while
    // the file system has not answered), drawn `edge` points square with the orange warning badge
    // at its lower right when asked (the palette's orange, dark enough for its white mark). Never
    // waits for the file system.
    QPixmap icon(const QUuid& folderId, const QString& path, int edge, bool warning, qreal ratio,
                 const QPalette& palette);
    // How many look-ups of the file system were started.
    int lookups() const { return m_lookups; }

    // The badge's font size for an icon edge: a third of it, at least 10 points.
    static qreal badgeFontSize(qreal edge);

signals:
    // A folder's icon arrived from the file system; rows showing it should be painted again.
    void iconReady(const QUuid& folderId);

private:
    // What the file system said about a path, enough to choose the icon without asking again.
    struct Found {
        enum class Kind { missing, root, directory, file };
        Kind kind = Kind::missing;
        QString mimeIconName;
    };
    // A folder's icon: the generic one while its look-up is under way (being in the cache is
    // what keeps a second one from starting), then the one its answer chose.
    struct Entry {
        QString path;
        QIcon icon;
    };
    static Found lookUp(const QString& path);
    void apply(const QUuid& folderId, const QString& path, const std::optional<Found>& found);

    QHash<QUuid, Entry> m_entries;
    int m_lookups = 0;
};

} // namespace quillmer
