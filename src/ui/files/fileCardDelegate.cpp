/*
 * Draws file entries as cards in one of two forms, chosen by the model's mode: gallery cards or
 * wall cards. sizeHint() and the paint methods take their geometry from the same layout types, so
 * the measured height and the drawn parts agree. Each paint reads the selection, privacy setting
 * and upload status afresh from the browser state and the app behind it. Pictures go through
 * paintPicture(), which turns to the thumbnail loader and reports cards that are still loading.
 * Card width and busy step are set from outside before painting.
 */
#include "ui/files/fileCardDelegate.h"

#include "app/appModel.h"
#include "ui/files/fileBrowserState.h"
#include "ui/files/fileBrowserText.h"
#include "ui/files/fileCardLayout.h"
#include "ui/files/fileCardPainter.h"
#include "ui/files/localFileThumb.h"
#include "ui/kit/privacyHover.h"
#include "ui/kit/privacyPaint.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/privacyThumbPlaceholder.h"
#include "ui/kit/taskPainter.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"

#include <QPainter>
#include <QPainterPath>

namespace quillmer {
namespace {

// The directory test comes first, so a directory does not count as a picture whatever its kind
// says.
bool isPicture(const LocalFileEntry& e)
{
    return !e.isDirectory && (e.kind == LocalFileEntry::Kind::video || e.kind == LocalFileEntry::Kind::image);
}

void drawLine(QPainter& p, const QRect& rect, const QString& text, const QFont& font, const QColor& color)
{
    p.setFont(font);
    p.setPen(color);
    // Eliding in the middle keeps both the start and the end of a long text, such as a file name's
    // extension.
    p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetrics(font).elidedText(text, Qt::ElideMiddle, rect.width()));
}

void fillCard(QPainter& p, const QRectF& card, double radius, const QColor& fill, const QPen& border)
{
    QPainterPath path;
    // The border is stroked inside the card's edge.
    const double inset = border.style() == Qt::NoPen ? 0 : border.widthF() / 2;
    path.addRoundedRect(card.adjusted(inset, inset, -inset, -inset), radius, radius);
    p.setPen(border);
    p.setBrush(fill);
    p.drawPath(path);
}

} // namespace

// The model and the hover object are held by reference and must outlive the delegate. The loader
// is held by a QPointer, which becomes null when the loader is destroyed; paintPicture() checks
// for that.
FileCardDelegate::FileCardDelegate(const FileCardModel& model, MediaThumbnailLoader& loader, const PrivacyHover& hover,
                                   QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_loader(&loader)
    , m_hover(hover)
{
}

// Gallery cards of one width and font share a height. A wall card's height also depends on the
// entry, through its poster's aspect ratio.
QSize FileCardDelegate::cardSize(const LocalFileEntry& entry, const QFont& font) const
{
    if (m_model.mode() == FileCardModel::Mode::gallery)
        return {m_cardWidth, GalleryCardLayout::cardHeight(m_cardWidth, font)};
    return {m_cardWidth,
            WallCardLayout::cardHeight(m_cardWidth, PreviewWallLook::posterAspect(entry, m_model.wallLook()), font)};
}

QSize FileCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return cardSize(index.data(FileCardModel::EntryRole).value<LocalFileEntry>(), option.font);
}

void FileCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The entry is taken from the model's list by row, so an index past the end of the list is
    // dropped before the access.
    if (!index.isValid() || index.row() >= m_model.entries().size())
        return;
    const LocalFileEntry& entry = m_model.entries()[index.row()];
    // The card painters change font, pen and brush freely; this pair of save and restore keeps
    // that from reaching the next item.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_model.mode() == FileCardModel::Mode::gallery)
        paintGalleryCard(*painter, option, index.row(), entry);
    else
        paintWallCard(*painter, option, index.row(), entry);
    painter->restore();
}

void FileCardDelegate::paintGalleryCard(QPainter& p, const QStyleOptionViewItem& option, int row,
                                        const LocalFileEntry& entry) const
{
    const FileBrowserState& state = m_model.state();
    const QPalette& palette = option.palette;
    const QFont& font = option.font;
    const GalleryCardLayout l = GalleryCardLayout::of(option.rect, font);
    const bool selected = state.selection().contains(entry.path);

    QColor fill = selected ? UiTone::accent(palette) : UiTone::faint(palette, 0.04);
    if (selected)
        fill.setAlphaF(0.14);
    QPen border(Qt::NoPen);
    // Selection wins over focus in the gallery, so a selected card with focus shows the accent
    // border only. The wall instead marks selection by the fill and leaves the border to focus.
    if (selected)
        border = QPen(UiTone::accent(palette), 1.5);
    else if (option.state & QStyle::State_HasFocus)
        border = QPen(UiTone::faint(palette, 0.3), 1);
    fillCard(p, QRectF(l.card), 8, fill, border);

    const QRectF thumb(l.thumbnail);
    // The privacy test stands before paintPicture(), so no thumbnail is requested while privacy
    // mode is on.
    if (!isPicture(entry))
        FileCardPainter::drawIconTile(p, thumb, entry.kind, palette);
    else if (state.privacy().isOn())
        PrivacyThumbPlaceholder::paint(p, thumb, entry.kind == LocalFileEntry::Kind::video,
                                       entry.kind == LocalFileEntry::Kind::video, palette);
    else
        paintPicture(p, thumb, row, entry, option.widget, palette);

    const AppModel& app = state.app();
    const LocalUploadBadge badge = app.localUploadBadge(entry.path, state.folderId());
    // No size means there is no badge to draw. QRect::right() is the last pixel inside, hence the
    // + 1: for a thumbnail at x 10 that is 100 px wide, a 40 px badge starts at 109 + 1 - 6 - 40 =
    // 64 and ends 6 px before the edge.
    if (const std::optional<QSize> size = FileCardPainter::badgeSize(badge, font))
        FileCardPainter::drawBadge(p, QPoint(l.thumbnail.right() + 1 - 6 - size->width(), l.thumbnail.top() + 6), badge,
                                   font, palette);

    // In privacy mode the name shows in place while the pointer rests on the card.
    PrivacyPaint::paintRevealed(p, state.privacy(), m_hover.reveal(entry.path), [&](bool pointed) {
        FileCardPainter::drawWrapped(
            p, l.name, PrivacyPaint::entryName(state.privacy(), entry.name, entry.isDirectory, pointed).text,
            TypeScale::caption(font), palette.color(QPalette::Text), 2);
    });
    drawLine(p, l.size, FileBrowserText::sizeColumn(entry), TypeScale::caption2(font), UiTone::secondary(palette));
    paintTaskCell(p, l.task, entry, font, palette);
}

void FileCardDelegate::paintWallCard(QPainter& p, const QStyleOptionViewItem& option, int row,
                                     const LocalFileEntry& entry) const
{
    const FileBrowserState& state = m_model.state();
    const QPalette& palette = option.palette;
    const QFont& font = option.font;
    const PreviewWallLook::Look& look = m_model.wallLook();
    const WallCardLayout l = WallCardLayout::of(option.rect, PreviewWallLook::posterAspect(entry, look), font);
    const bool selected = state.selection().contains(entry.path);

    QColor fill = selected ? UiTone::accent(palette) : UiTone::faint(palette, 0.03);
    if (selected)
        fill.setAlphaF(0.12);
    const QPen border = option.state & QStyle::State_HasFocus ? QPen(UiTone::accent(palette), 1.5) : QPen(Qt::NoPen);
    fillCard(p, QRectF(l.card), 10, fill, border);

    // The poster: a faint dark box of the shape, its content cropped to it.
    p.save();
    QPainterPath posterClip;
    posterClip.addRoundedRect(QRectF(l.poster), 8, 8);
    // The clip is limited to this save and restore. The name and the sub line lie below the poster
    // and would vanish if it stayed in force.
    p.setClipPath(posterClip);
    p.fillRect(l.poster, QColor(0, 0, 0, 20));
    const QRectF poster(l.poster);
    // Only directories get the icon tile here. Other entries are treated as pictures whatever
    // their kind, unlike in the gallery, which asks isPicture().
    if (entry.isDirectory)
        FileCardPainter::drawIconTile(p, poster, entry.kind, palette);
    else if (state.privacy().isOn())
        PrivacyThumbPlaceholder::paint(p, poster, true, true, palette);
    else
        paintPicture(p, poster, row, entry, option.widget, palette);
    p.restore();

    const AppModel& app = state.app();
    const LocalUploadBadge badge = app.localUploadBadge(entry.path, state.folderId());
    // Placed 6 px in from the poster's left and bottom edges; bottom() is the last row inside,
    // hence the + 1.
    if (const std::optional<QSize> size = FileCardPainter::badgeSize(badge, font))
        FileCardPainter::drawBadge(p, QPoint(l.poster.left() + 6, l.poster.bottom() + 1 - 6 - size->height()), badge,
                                   font, palette);

    PrivacyPaint::paintRevealed(p, state.privacy(), m_hover.reveal(entry.path), [&](bool pointed) {
        FileCardPainter::drawWrapped(
            p, l.name, PrivacyPaint::entryName(state.privacy(), entry.name, entry.isDirectory, pointed).text,
            TypeScale::caption(font, QFont::DemiBold), palette.color(QPalette::Text), 2);
    });
    const QFont cap2 = TypeScale::caption2(font);
    // A resolve label may wrap over both lines of the area. The plain label gets a rectangle one
    // line high, because drawLine() centres vertically and would otherwise put it in the middle of
    // the two lines.
    if (const std::optional<QString> label = app.localAssetResolveLabel(entry.path, state.folderId()))
        FileCardPainter::drawWrapped(p, l.subLine, *label, cap2, UiTone::secondary(palette), 2);
    else
        drawLine(p, QRect(l.subLine.topLeft(), QSize(l.subLine.width(), QFontMetrics(cap2).lineSpacing())),
                 entry.isDirectory ? QStringLiteral("文件夹") : look.kindLabel, cap2, UiTone::tertiary(palette));
}

void FileCardDelegate::paintPicture(QPainter& p, const QRectF& rect, int row, const LocalFileEntry& entry,
                                    const QWidget* widget, const QPalette& palette) const
{
    std::optional<MediaThumbnailLoader::Request> request = m_model.thumbnail(row);
    // Either the model has no request for this row or the loader is gone; both end in a
    // placeholder.
    if (!request || !m_loader) {
        PrivacyThumbPlaceholder::paint(p, rect, entry.kind == LocalFileEntry::Kind::video, false, palette);
        return;
    }
    // Set before the lookup, so that the request carries the scale of the screen being painted on.
    // Without a widget a ratio of 1 is assumed.
    request->devicePixelRatio = widget ? widget->devicePixelRatioF() : 1.0;
    // Asks the loader (which decodes on its own threads) for what it does not hold yet.
    const LocalFileThumb::Look look = LocalFileThumb::look(*m_loader, *request, false);
    // Reported on each paint while the picture loads, so the receiver must expect the same path
    // repeatedly. The callback is optional.
    if (look.state == LocalFileThumb::State::loading && m_loadingPainted)
        m_loadingPainted(entry.path);
    LocalFileThumb::paint(p, rect, look, palette, m_busyStep);
}

void FileCardDelegate::paintTaskCell(QPainter& p, const QRect& cell, const LocalFileEntry& entry, const QFont& base,
                                     const QPalette& palette) const
{
    // Two lines: the pill (with the percentage while uploading), then the progress, the error or
    // the asset label; without a badge, a video's asset label or "未上传", else "—".
    const FileBrowserState& state = m_model.state();
    const AppModel& app = state.app();
    const QFont cap2 = TypeScale::caption2(base);
    const int lh = cell.height() / 2;
    const QRect first(cell.left(), cell.top(), cell.width(), lh);
    const QRect second(cell.left(), cell.top() + lh, cell.width(), lh);
    const LocalUploadBadge badge = app.localUploadBadge(entry.path, state.folderId());
    const std::optional<QString> assetLabel = app.localAssetResolveLabel(entry.path, state.folderId());
    const bool video = !entry.isDirectory && entry.kind == LocalFileEntry::Kind::video;
    // Returning here also keeps `none` away from the pill size, which is dereferenced below.
    if (badge == LocalUploadBadge::none) {
        if (video && assetLabel)
            drawLine(p, first, *assetLabel, cap2, UiTone::secondary(palette));
        else if (video)
            drawLine(p, first, QStringLiteral("未上传"), cap2, UiTone::tertiary(palette));
        else
            drawLine(p, first, QStringLiteral("—"), cap2, UiTone::tertiary(palette));
        return;
    }
    const std::optional<QSize> pill = FileCardPainter::badgeSize(badge, base);
    // Centres the pill in the first line. For a line of 16 px at y 0, center() is 7, so a 14 px
    // pill starts at 7 - 7 + 1 = 1 and leaves one pixel above and below.
    FileCardPainter::drawBadge(p, QPoint(first.left(), first.center().y() - pill->height() / 2 + 1), badge, base,
                               palette);
    const std::optional<SyncTask> task = app.localUploadTask(entry.path, state.folderId());
    if (task && badge == LocalUploadBadge::uploading) {
        drawLine(p, first.adjusted(pill->width() + 5, 0, 0, 0), FileBrowserText::progressPercent(*task), cap2,
                 UiTone::secondary(palette));
        const std::optional<QString> speed = task->speedLabel();
        // The bar makes room only when there is a speed to show. A 144 px cell gives it 60 px and
        // starts the speed at 64; a 100 px cell gives 50 and 54.
        const int barWidth = speed ? std::min(60, second.width() / 2) : second.width();
        TaskPainter::drawProgress(p, QRect(second.left(), second.center().y() - 2, barWidth, 4),
                                  FileBrowserText::progressFraction(*task), palette);
        if (speed)
            drawLine(p, second.adjusted(barWidth + 4, 0, 0, 0), *speed, cap2, UiTone::tertiary(palette));
    } else if (task && badge == LocalUploadBadge::failed && task->error && !task->error->isEmpty()) {
        drawLine(p, second, state.shownTaskText(*task->error, *task), cap2, UiTone::color(palette, UiTone::Role::red));
    } else if (assetLabel) {
        // Also reached by a failed task without an error text, and by an upload for which no task
        // is found.
        drawLine(p, second, *assetLabel, cap2, UiTone::secondary(palette));
    }
}

} // namespace quillmer
