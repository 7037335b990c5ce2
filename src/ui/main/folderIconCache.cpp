/*
 * Paints folder icons from a cache keyed by folder id, and keeps file system access out of the
 * painting path. icon() starts a look-up when the folder is new or its path changed, and draws
 * whatever the entry holds at that moment. lookUp() reduces the path to a kind and an icon name,
 * which apply() turns into the entry's icon before it emits iconReady.
 */
#include "ui/main/folderIconCache.h"

#include "platform/mountWork.h"
#include "ui/kit/uiStyle.h"
#include "ui/kit/uiTone.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quillmer {
namespace {

constexpr MountWork::Lane iconLane{"folder icons", 1};

} // namespace

qreal FolderIconCache::badgeFontSize(qreal edge)
{
    // An edge of 32 gives 10.88, while an edge of 16 would give 5.44 and is raised to 10.
    return std::max(edge * 0.34, 10.0);
}

FolderIconCache::FolderIconCache(QObject* parent)
    : QObject(parent)
{
}

// Runs on MountWork's threads, so it is static, works from the path alone and must not touch
// m_entries.
FolderIconCache::Found FolderIconCache::lookUp(const QString& path)
{
    Found found;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return found;
    // The root is a directory too, so it has to be tested first to get the drive icon.
    if (info.isRoot()) {
        found.kind = Found::Kind::root;
    } else if (info.isDir()) {
        found.kind = Found::Kind::directory;
    } else {
        found.kind = Found::Kind::file;
        found.mimeIconName = QMimeDatabase().mimeTypeForFile(info).iconName();
    }
    return found;
}

void FolderIconCache::apply(const QUuid& folderId, const QString& path, const std::optional<Found>& answer)
{
    const auto entry = m_entries.find(folderId);
    // The folder was forgotten or moved meanwhile: its next use looks it up again.
    if (entry == m_entries.end() || entry->path != path)
        return;
    const QFileIconProvider provider;
    // No answer at all is treated like a missing path and ends in the generic folder icon.
    const Found found = answer.value_or(Found());
    switch (found.kind) {
    case Found::Kind::missing:
    case Found::Kind::directory:
        entry->icon = provider.icon(QFileIconProvider::Folder);
        break;
    case Found::Kind::root:
        entry->icon = provider.icon(QFileIconProvider::Drive);
        break;
    case Found::Kind::file:
        entry->icon = QIcon::fromTheme(found.mimeIconName, provider.icon(QFileIconProvider::File));
        break;
    }
    emit iconReady(folderId);
}

QPixmap FolderIconCache::icon(const QUuid& folderId, const QString& path, int edge, bool warning, qreal ratio,
                              const QPalette& palette)
{
    auto found = m_entries.find(folderId);
    if (found == m_entries.end() || found->path != path) {
        ++m_lookups;
        // Inserting also replaces an entry with an older path, and the answer for that older path
        // then fails the path check in apply().
        found = m_entries.insert(folderId, Entry{path, QFileIconProvider().icon(QFileIconProvider::Folder)});
        std::function<Found()> work = [path] { return lookUp(path); };
        // A folder whose mount does not answer keeps the generic folder icon until it answers.
        MountWork::runFor<Found>(
            this, iconLane, {path}, std::move(work),
            [this, folderId, path](std::optional<Found> answer) { apply(folderId, path, answer); });
    }

    // The extra two points leave a margin of one around the icon. An edge of 32 gives a frame of
    // 34, or 68 pixels at a ratio of 2.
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
        // For an edge of 32 the diameter is 13.6, so the disc spans 20.4 to 34 and ends at the
        // frame's corner.
        const QRectF disc(frame - diameter, frame - diameter, diameter, diameter);
        p.setPen(QPen(Qt::white, 1.2));
        p.setBrush(UiTone::underWhite(UiTone::orange(palette)));
        // The inset is half the pen's width, which keeps the white outline inside the pixmap.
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
