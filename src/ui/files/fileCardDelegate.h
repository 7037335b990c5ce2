#pragma once

#include "ui/files/fileCardModel.h"

#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

namespace quillmer {

class MediaThumbnailLoader;
class PrivacyHover;

// Paints the cards of the gallery and of the preview wall. Pictures come from the thumbnail
// loader's cache; a card whose picture is not there asks the loader for it (decoding runs on
// the loader's threads) and shows a busy mark. Privacy mode asks for nothing, and masks the names
// but the one of the card the pointer rests on (as `hover` has it, keyed by the entry's path).
class FileCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    FileCardDelegate(const FileCardModel& model, MediaThumbnailLoader& loader, const PrivacyHover& hover,
                     QObject* parent = nullptr);

    void setCardWidth(int width) { m_cardWidth = width; }
    int cardWidth() const { return m_cardWidth; }
    void setBusyStep(int step) { m_busyStep = step; }
    // Called for each card painted while its picture loads (the view animates those cards).
    void setLoadingPainted(std::function<void(const QString& path)> callback)
    {
        m_loadingPainted = std::move(callback);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize cardSize(const LocalFileEntry& entry, const QFont& font) const;

private:
    void paintGalleryCard(QPainter& p, const QStyleOptionViewItem& option, int row, const LocalFileEntry& entry) const;
    void paintWallCard(QPainter& p, const QStyleOptionViewItem& option, int row, const LocalFileEntry& entry) const;
    // The picture of a card's image or video into `rect`: privacy tile, or the loader's picture,
    // busy mark or failure tile.
    void paintPicture(QPainter& p, const QRectF& rect, int row, const LocalFileEntry& entry, const QWidget* widget,
                      const QPalette& palette) const;
    void paintTaskCell(QPainter& p, const QRect& cell, const LocalFileEntry& entry, const QFont& base,
                       const QPalette& palette) const;

    const FileCardModel& m_model;
    QPointer<MediaThumbnailLoader> m_loader;
    const PrivacyHover& m_hover;
    int m_cardWidth = 160;
    int m_busyStep = 0;
    std::function<void(const QString&)> m_loadingPainted;
};

} // namespace quillmer
