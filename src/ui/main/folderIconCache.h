#pragma once

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QUuid>

namespace quillmer {

// The folder icons of the sidebar, looked up once per folder and path and kept: asking the file
// system on every repaint would stall the GUI thread on a network mount that stopped answering.
class FolderIconCache {
public:
    // The icon of the folder at `path` (the generic folder icon where nothing is there), drawn
    // `edge` points square with the orange warning badge at its lower right when asked.
    QPixmap icon(const QUuid& folderId, const QString& path, int edge, bool warning, qreal ratio);
    // Looks the folder up again on its next use.
    void forget(const QUuid& folderId);
    // How many look-ups of the file system were made.
    int lookups() const { return m_lookups; }

    // The badge's font size for an icon edge: a third of it, at least 10 points.
    static qreal badgeFontSize(qreal edge);

private:
    struct Entry {
        QString path;
        QIcon icon;
    };
    QHash<QUuid, Entry> m_entries;
    int m_lookups = 0;
};

} // namespace quillmer
