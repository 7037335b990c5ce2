/*
 * Turns local paths into typed items with a current position and signals changes for a viewer to
 * follow. Paths enter through present(), which checks the disk first, or directly at
 * presentReadable(), which types them by extension and restarts at the first.
 */
#include "ui/files/mediaPreviewController.h"

#include <QFileInfo>

namespace quillmer {

const QSet<QString>& MediaPreviewController::videoExts()
{
    static const QSet<QString> exts{"mp4", "mov", "m4v"};
    return exts;
}

const QSet<QString>& MediaPreviewController::imageExts()
{
    static const QSet<QString> exts{"jpg", "jpeg", "png", "webp", "gif", "heic", "heif", "bmp", "tif", "tiff"};
    return exts;
}

MediaPreviewController::Item::Kind MediaPreviewController::kindOf(const QString& path)
{
    // Only the part after the last dot counts, lower-cased to match the sets: "Clip.final.MP4"
    // gives "mp4", a video.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (videoExts().contains(ext))
        return Item::Kind::video;
    if (imageExts().contains(ext))
        return Item::Kind::image;
    return Item::Kind::unsupported;
}

MediaPreviewController& MediaPreviewController::shared()
{
    static MediaPreviewController controller;
    return controller;
}

std::optional<MediaPreviewController::Item> MediaPreviewController::current() const
{
    // Before the first present the index is 0 over an empty list, so this check yields none.
    if (m_index < 0 || m_index >= m_items.size())
        return std::nullopt;
    return m_items.at(m_index);
}

void MediaPreviewController::present(const QStringList& paths)
{
    QStringList readable;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // A directory is never media, whatever its name says.
        if (!path.isEmpty() && info.isFile() && info.isReadable())
            readable.append(path);
    }
    presentReadable(readable);
}

void MediaPreviewController::presentReadable(const QStringList& paths)
{
    QList<Item> items;
    for (const QString& path : paths)
        items.append({path, kindOf(path)});
    if (items.isEmpty())
        return;
    // State is stored before the signals, so a slot reading items() or index() sees the new list.
    m_items = items;
    m_index = 0;
    emit itemsChanged();
    if (!m_presented) {
        m_presented = true;
        emit presentedChanged(true);
    }
}

void MediaPreviewController::setIndex(int index)
{
    // Repeating the held position emits nothing, so a pager echoing indexChanged back here cannot
    // loop.
    if (index < 0 || index >= m_items.size() || index == m_index)
        return;
    m_index = index;
    emit indexChanged(index);
}

void MediaPreviewController::dismiss()
{
    if (!m_presented)
        return;
    m_presented = false;
    emit presentedChanged(false);
}

} // namespace quillmer
