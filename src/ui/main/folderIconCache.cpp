#include "ui/main/folderIconCache.h"

#include "ui/kit/uiStyle.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quillmer {

qreal FolderIconCache::badgeFontSize(qreal edge)
{
    return std::max(edge * 0.34, 10.0);
}

void FolderIconCache::forget(const QUuid& folderId)
{
    m_entries.remove(folderId);
}

QPixmap FolderIconCache::icon(const QUuid& folderId, const QString& path, int edge, bool warning, qreal ratio)
{
    auto found = m_entries.find(folderId);
    if (found == m_entries.end() || found->path != path) {
        ++m_lookups;
        QFileIconProvider provider;
        const QFileInfo info(path);
        QIcon icon;
        if (!path.isEmpty() && info.exists())
            icon = provider.icon(info);
        if (icon.isNull())
            icon = provider.icon(QFileIconProvider::Folder);
        found = m_entries.insert(folderId, Entry{path, icon});
    }

    const int frame = edge + 2;
    QPixmap pixmap(QSize(frame, frame) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    found->icon.paint(&p, QRect(1, 1, edge, edge));
    if (warning) {
        // An orange disc with a white "!" over the lower right corner, 2 points outward.
        const qreal diameter = badgeFontSize(edge) * 1.25;
        const QRectF disc(frame - diameter, frame - diameter, diameter, diameter);
        p.setPen(QPen(Qt::white, 1.2));
        p.setBrush(QColor(0xc2, 0x62, 0x00));
        p.drawEllipse(disc.adjusted(0.6, 0.6, -0.6, -0.6));
        QPen mark(Qt::white, std::max(1.6, diameter / 7), Qt::SolidLine, Qt::RoundCap);
        p.setPen(mark);
        const qreal x = disc.center().x();
        p.drawLine(QPointF(x, disc.top() + diameter * 0.25), QPointF(x, disc.top() + diameter * 0.56));
        p.drawPoint(QPointF(x, disc.top() + diameter * 0.74));
    }
    return pixmap;
}

} // namespace quillmer
