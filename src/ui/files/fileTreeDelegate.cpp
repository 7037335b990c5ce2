/*
 * Lays out, measures and paints the rows of the file tree. columnWidths measures sample texts,
 * FileTreeColumns::of places the columns from the right edge, and FileTreeRowLayout::of puts the
 * parts of one row inside them for paint. sizeHint asks taskLines how many lines the upload cell
 * needs, turns that into a height through rowHeight and remembers the count, which heightChanged
 * later compares with the current one. taskLines and paintTaskCell must follow the same
 * conditions, as the first reserves the lines that the second fills.
 */
#include "ui/files/fileTreeDelegate.h"

#include "app/appModel.h"
#include "ui/files/fileBrowserState.h"
#include "ui/files/fileBrowserText.h"
#include "ui/files/fileCardPainter.h"
#include "ui/files/fileGlyphs.h"
#include "ui/files/fileTreeModel.h"
#include "ui/kit/notAnsweringText.h"
#include "ui/kit/privacyHover.h"
#include "ui/kit/privacyPaint.h"
#include "ui/kit/taskPainter.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace quillmer {
namespace {

using FileEntryActions::Action;
using FileGlyphs::Glyph;

constexpr int kVerticalPadding = 5;
constexpr int kColumnLead = 6;

Glyph kindGlyph(LocalFileEntry::Kind kind)
{
    switch (kind) {
    case LocalFileEntry::Kind::folder:
        return Glyph::folderFill;
    case LocalFileEntry::Kind::video:
        return Glyph::film;
    case LocalFileEntry::Kind::image:
        return Glyph::photo;
    case LocalFileEntry::Kind::other:
        break;
    }
    return Glyph::doc;
}

Glyph buttonGlyph(Action action)
{
    switch (action) {
    case Action::consumerPreview:
        return Glyph::playRect;
    case Action::enqueueVideo:
        return Glyph::arrowUpCircle;
    case Action::forceVideo:
    case Action::forceFolder:
        return Glyph::circularArrows;
    case Action::enterFolder:
        return Glyph::arrowRightCircle;
    case Action::quickPreview:
        return Glyph::eye;
    case Action::reveal:
        return Glyph::folder;
    default:
        break;
    }
    return Glyph::ellipsisCircle;
}

void drawText(QPainter& p, const QRect& rect, const QString& text, const QFont& font, const QColor& color,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    p.setFont(font);
    p.setPen(color);
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideMiddle, rect.width());
    p.drawText(rect, int(align) | Qt::TextSingleLine, shown);
}

int lineHeight(const QFont& font)
{
    return QFontMetrics(font).height();
}

} // namespace

namespace {

// The widths of the size, kind, modified and task columns in `font`: the longest texts they
// usually show (a size, "文件夹", a date and time, a progress bar and a speed) or their headers,
// whichever is wider.
struct ColumnWidths {
    int size, kind, modified, task;
};

ColumnWidths columnWidths(const QFont& font)
{
    const QFontMetrics cap(TypeScale::caption(font));
    const QFontMetrics cap2(TypeScale::caption2(font));
    const QFontMetrics header(TypeScale::caption(font, QFont::DemiBold));
    const auto widest = [](const QFontMetrics& fm, std::initializer_list<QString> texts) {
        int w = 0;
        for (const QString& t : texts)
            w = std::max(w, fm.horizontalAdvance(t));
        return w + 2;
    };
    // Month, day, hour and minute all have two digits, so a format without zero padding is still
    // measured at full length.
    const QDateTime sample(QDate(2026, 12, 28), QTime(23, 58));
    ColumnWidths w;
    w.size = std::max({64, widest(cap, {QStringLiteral("999.9 MB"), QStringLiteral("999 字节"), NotAnsweringText::entry()}),
                       widest(header, {QStringLiteral("大小")})});
    w.kind = std::max({48, widest(cap, {QStringLiteral("文件夹")}), widest(header, {QStringLiteral("类型")})});
    w.modified = std::max(110, widest(cap, {FileBrowserText::modifiedColumn(sample)}));
    // The 60 for the bar and the 4 for the gap appear again in paintTaskCell; changing them on one
    // side only would leave the speed text too much or too little room.
    w.task = std::max(120, 60 + 4 + widest(cap2, {QStringLiteral("999.9M/s")}));
    return w;
}

} // namespace

FileTreeColumns FileTreeColumns::of(const QRect& row, const QFont& font)
{
    const ColumnWidths w = columnWidths(font);
    FileTreeColumns c;
    const int left = row.left() + kPadding;
    const int right = row.right() + 1 - kPadding;
    int x = right;
    // Each call cuts a strip off the right end and moves x left, so the calls below must run from
    // the last column to the first.
    auto take = [&x, &row](int width) {
        x -= width;
        return QRect(x, row.top(), width, row.height());
    };
    c.actions = take(kActions);
    // Takes 6 more than the content needs and trims it from the left, which leaves the full w.task
    // plus a gap before it.
    c.task = take(w.task + kColumnLead).adjusted(kColumnLead, 0, 0, 0);
    c.modified = take(w.modified + kColumnLead).adjusted(kColumnLead, 0, 0, 0);
    c.kind = take(w.kind + kColumnLead).adjusted(kColumnLead, 0, 0, 0);
    c.size = take(w.size);
    // The name gets what is left. With the floor widths 64, 48, 110 and 120, a row 616 wide leaves
    // exactly 120 here, and minimumWidth returns that same sum: 24 + 120 + 342 + 18 + 112. A
    // change to the cuts above must be repeated there.
    c.name = QRect(left, row.top(), std::max(120, x - left), row.height());
    return c;
}

int FileTreeColumns::minimumWidth(const QFont& font)
{
    const ColumnWidths w = columnWidths(font);
    return 2 * kPadding + 120 + w.size + w.kind + w.modified + w.task + 3 * kColumnLead + kActions;
}

FileTreeRowLayout FileTreeRowLayout::of(const QRect& row, const QFont& font, const LocalFileTreeRow& treeRow,
                                        const FileEntryActions::Offer& offer)
{
    FileTreeRowLayout l;
    l.columns = FileTreeColumns::of(row, font);
    const QRect& name = l.columns.name;
    const int cy = row.center().y();
    int x = name.left() + treeRow.depth * FileTreeColumns::kIndent;
    if (treeRow.entry.isDirectory)
        l.disclosure = QRect(x, cy - 7, 14, 14);
    // These 18 are skipped for files too, so the icons of files and folders at one depth line up.
    // The name then starts 38 + 14 * depth from the column's left edge: 66 at depth 2.
    x += 14 + 4;
    l.icon = QRect(x, cy - 8, 16, 16);
    x += 16 + 4;
    const QFont cap2 = TypeScale::caption2(font);
    const int nameH = lineHeight(font);
    const bool cover = treeRow.entry.pairedCoverName.has_value();
    // The cover line's share, 1 plus the caption height, must match nameBlock in rowHeight, or the
    // block would not fit the measured row.
    const int blockH = nameH + (cover ? 1 + lineHeight(cap2) : 0);
    const int top = cy - blockH / 2;
    // Deep nesting can use up the column: in one 120 wide, a name at depth 6 would start 122 in,
    // and the width becomes 0 instead of negative.
    const int width = std::max(0, name.right() + 1 - x);
    l.nameLine = QRect(x, top, width, nameH);
    if (cover)
        l.coverLine = QRect(x, top + nameH + 1, width, lineHeight(cap2));
    const QList<Action> buttons = FileEntryActions::rowButtons(treeRow.entry, offer);
    // Aligns the strip to the right edge: n buttons take 19 * n - 2, so six take 112 and fill the
    // column, while three take 55 and leave its left part empty.
    int bx = l.columns.actions.right() + 1
        - int(buttons.size()) * (FileTreeColumns::kButton + FileTreeColumns::kButtonGap) + FileTreeColumns::kButtonGap;
    for (Action a : buttons) {
        l.buttons.append(
            {a, QRect(bx, cy - FileTreeColumns::kButton / 2, FileTreeColumns::kButton, FileTreeColumns::kButton)});
        bx += FileTreeColumns::kButton + FileTreeColumns::kButtonGap;
    }
    return l;
}

// Keeps references to the state and the hover object, so both must outlive the delegate.
FileTreeDelegate::FileTreeDelegate(const FileBrowserState& state, const PrivacyHover& hover, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_state(state)
    , m_hover(hover)
{
}

// The tallest of name block, task block and button sets the height, plus 5 above and 5 below. With
// a caption line of 13 and a body line of 16, two task lines need 2 * 15 + 2 = 32, so the row is
// 42 high.
int FileTreeDelegate::rowHeight(const QFont& font, int taskLines, bool coverLine)
{
    const int cap2 = lineHeight(TypeScale::caption2(font));
    const int nameBlock = lineHeight(font) + (coverLine ? 1 + cap2 : 0);
    const int taskBlock = taskLines * (cap2 + 2) + 2;
    return std::max({nameBlock, taskBlock, FileTreeColumns::kButton}) + 2 * kVerticalPadding;
}

int FileTreeDelegate::taskLines(const LocalFileEntry& entry) const
{
    const AppModel& app = m_state.app();
    const std::optional<QUuid> folderId = m_state.folderId();
    const LocalUploadBadge badge = app.localUploadBadge(entry.path, folderId);
    // Without a badge paintTaskCell draws a single line, in which an asset label replaces the
    // status text, so the label adds no line.
    if (badge == LocalUploadBadge::none)
        return 1;
    // The result lies between one and three: the pill, then either progress or an error, then the
    // asset label.
    int lines = 1;
    const std::optional<SyncTask> task = app.localUploadTask(entry.path, folderId);
    if (task && badge == LocalUploadBadge::uploading)
        ++lines;
    else if (task && badge == LocalUploadBadge::failed && task->error && !task->error->isEmpty())
        ++lines;
    if (app.localAssetResolveLabel(entry.path, folderId))
        ++lines;
    return lines;
}

QSize FileTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const LocalFileTreeRow row = index.data(FileTreeModel::RowRole).value<LocalFileTreeRow>();
    const int lines = taskLines(row.entry);
    m_measuredLines.insert(row.entry.path, lines);
    return QSize(FileTreeColumns::minimumWidth(option.font),
                 rowHeight(option.font, lines, row.entry.pairedCoverName.has_value()));
}

bool FileTreeDelegate::heightChanged(const LocalFileEntry& entry) const
{
    // taskLines is at least 1, so the default of -1 reports a path never measured as changed.
    // Nothing is stored here: the answer stays true until sizeHint measures the row again or the
    // count returns to its old value.
    return m_measuredLines.value(entry.path, -1) != taskLines(entry);
}

// Paints back to front: selection tint, focus frame and divider first, then the contents. The
// geometry comes from FileTreeRowLayout::of with m_offer, so hit tests need the same font and
// offer to find the buttons where they are drawn.
void FileTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QPainter& p = *painter;
    const LocalFileTreeRow row = index.data(FileTreeModel::RowRole).value<LocalFileTreeRow>();
    const LocalFileEntry& entry = row.entry;
    const QWidget* widget = option.widget;
    const QPalette& palette = option.palette;
    const QFont& font = option.font;
    const QFont cap = TypeScale::caption(font);
    const QFont cap2 = TypeScale::caption2(font);
    const FileTreeRowLayout l = FileTreeRowLayout::of(option.rect, font, row, m_offer);

    p.save();
    p.setClipRect(option.rect);
    if (m_state.selection().contains(entry.path)) {
        QColor fill = UiTone::accent(palette);
        fill.setAlphaF(0.12);
        p.fillRect(option.rect, fill);
    }
    if (option.state & QStyle::State_HasFocus) {
        p.setPen(QPen(UiTone::faint(palette, 0.25), 1, Qt::DotLine));
        p.drawRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // Divider under the row.
    p.setPen(UiTone::faint(palette, 0.08));
    p.drawLine(option.rect.left(), option.rect.bottom(), option.rect.right(), option.rect.bottom());

    // Name column.
    if (l.disclosure) {
        const bool open = m_state.expandedPaths().contains(entry.path);
        FileGlyphs::draw(p, open ? Glyph::chevronDown : Glyph::chevronRight,
                         QRectF(*l.disclosure).adjusted(2, 2, -2, -2), UiTone::secondary(palette));
    }
    FileGlyphs::draw(p, kindGlyph(entry.kind), QRectF(l.icon),
                     entry.isDirectory ? UiTone::accent(palette) : UiTone::secondary(palette));
    // In privacy mode the names show in place while the pointer rests on the row.
    PrivacyPaint::paintRevealed(p, m_state.privacy(), m_hover.reveal(entry.path), [&](bool pointed) {
        p.setFont(font);
        p.setPen(palette.color(QPalette::Text));
        // The elision below works on the text entryName returns, not on entry.name, so it fits
        // what is really shown.
        const QString name = PrivacyPaint::entryName(m_state.privacy(), entry.name, entry.isDirectory, pointed).text;
        p.drawText(l.nameLine, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetrics(font).elidedText(name, Qt::ElideMiddle, l.nameLine.width()));
        if (l.coverLine && entry.pairedCoverName) {
            const QString cover = PrivacyPaint::name(m_state.privacy(), *entry.pairedCoverName, pointed).text;
            drawText(p, *l.coverLine, QStringLiteral("封面 ") + cover, cap2, UiTone::secondary(palette));
        }
    });

    // Size, kind, modified.
    const QFont& digits = cap;
    drawText(p, l.columns.size, FileBrowserText::sizeColumn(entry), digits, UiTone::secondary(palette),
             Qt::AlignRight | Qt::AlignVCenter);
    drawText(p, l.columns.kind, FileBrowserText::kindText(entry.kind), cap, UiTone::secondary(palette));
    drawText(p, l.columns.modified, FileBrowserText::modifiedColumn(entry.modifiedAt), digits,
             UiTone::secondary(palette));

    // paintTaskCell reads its palette and font from the widget, so option.widget must be set.
    paintTaskCell(p, l.columns.task, entry, widget);

    // Buttons.
    for (const auto& [action, rect] : l.buttons)
        FileGlyphs::draw(p, buttonGlyph(action), QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5),
                         UiTone::secondary(palette));
    p.restore();
}

// Draws the lines top to bottom through nextLine, repeating the conditions of taskLines in the
// same order. A line added here has to be counted there as well, or it would run past the reserved
// height.
void FileTreeDelegate::paintTaskCell(QPainter& p, const QRect& cell, const LocalFileEntry& entry,
                                     const QWidget* widget) const
{
    const QPalette& palette = widget->palette();
    const QFont base = widget->font();
    const QFont cap2 = TypeScale::caption2(base);
    const QFont cap2Bold = TypeScale::caption2(base, QFont::DemiBold);
    const AppModel& app = m_state.app();
    const std::optional<QUuid> folderId = m_state.folderId();
    const LocalUploadBadge badge = app.localUploadBadge(entry.path, folderId);
    const std::optional<QString> assetLabel = app.localAssetResolveLabel(entry.path, folderId);
    const int lh = lineHeight(cap2) + 2;
    const int lines = taskLines(entry);
    int y = cell.center().y() - (lines * lh) / 2;
    // Returns the current line's rectangle and moves y down, so each call uses up one line.
    auto nextLine = [&] {
        const QRect r(cell.left(), y, cell.width(), lh);
        y += lh;
        return r;
    };

    if (badge == LocalUploadBadge::none) {
        const QRect line = nextLine();
        // The asset label shows only for videos; folders and other files get a dash even if a
        // label exists.
        if (entry.kind == LocalFileEntry::Kind::video && !entry.isDirectory && assetLabel)
            drawText(p, line, *assetLabel, cap2, UiTone::secondary(palette));
        else if (entry.kind == LocalFileEntry::Kind::video && !entry.isDirectory)
            drawText(p, line, QStringLiteral("未上传"), cap2, UiTone::tertiary(palette));
        else
            drawText(p, line, QStringLiteral("—"), cap2, UiTone::tertiary(palette));
        return;
    }

    const std::optional<SyncTask> task = app.localUploadTask(entry.path, folderId);
    const QColor color = UiTone::color(palette, FileBrowserText::badgeTone(badge));
    // The pill.
    const QRect first = nextLine();
    const QString pillText = FileBrowserText::badgeText(badge).value_or(QString());
    const QFontMetrics pm(cap2Bold);
    const QRect pill(first.left(), first.top() + 1, pm.horizontalAdvance(pillText) + 10, first.height() - 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = color;
    fill.setAlphaF(0.18);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(pill), pill.height() / 2.0, pill.height() / 2.0);
    p.restore();
    // The 0.18 passed here is the alpha of the fill above, so the two have to change together.
    drawText(p, pill, pillText, cap2Bold, UiTone::onTint(color, 0.18, palette), Qt::AlignCenter);
    if (task && badge == LocalUploadBadge::uploading) {
        const QFont& digits = cap2;
        // pill.right() is the pill's last pixel: starting at + 5 leaves four free, and the - 4 in
        // the width makes the text area end at the line's right edge.
        drawText(p, QRect(pill.right() + 5, first.top(), first.right() - pill.right() - 4, first.height()),
                 FileBrowserText::progressPercent(*task), digits, UiTone::secondary(palette));
        const QRect second = nextLine();
        const std::optional<QString> speed = task->speedLabel();
        const int barWidth = speed ? std::min(60, second.width() / 2) : second.width();
        TaskPainter::drawProgress(p, QRect(second.left(), second.center().y() - 2, barWidth, 4),
                                  FileBrowserText::progressFraction(*task), palette);
        if (speed)
            drawText(p,
                     QRect(second.left() + barWidth + 4, second.top(), second.width() - barWidth - 4, second.height()),
                     *speed, cap2, UiTone::tertiary(palette));
    } else if (task && badge == LocalUploadBadge::failed && task->error && !task->error->isEmpty()) {
        // An empty error does not get here, matching taskLines, so no blank line is left in the
        // cell.
        drawText(p, nextLine(), m_state.shownTaskText(*task->error, *task), cap2,
                 UiTone::color(palette, UiTone::Role::red));
    }
    if (assetLabel)
        drawText(p, nextLine(), *assetLabel, cap2, UiTone::secondary(palette));
}

} // namespace quillmer
