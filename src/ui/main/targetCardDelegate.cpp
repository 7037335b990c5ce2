/*
 * Measures and paints one target card per list row. TargetCardLayout::compute turns a target, a
 * font and a width into rectangles; sizeHint reaches it through rowHeight, and paint calls it
 * again at the row's real position, so both need the same font and width for the text to fit. The
 * words and the order of the detail rows come from TargetCardText, read once to measure and again
 * to draw. Nothing is kept between calls: a changed target shows at the next paint, but a changed
 * height also needs the view to ask for sizes again.
 */
#include "ui/main/targetCardDelegate.h"

#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"
#include "ui/main/folderSheetStyle.h"
#include "ui/main/targetCardText.h"
#include "ui/main/targetListModel.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillmer {

namespace Style = FolderSheetStyle;

namespace {

// Gives null for an invalid or out of range index and for one of another model, such as a proxy
// placed over TargetListModel. The pointer leads into the model's own list, so it must not be kept
// past the next change of targets.
const SyncTargetInfo* targetOf(const QModelIndex& index)
{
    const auto* model = qobject_cast<const TargetListModel*>(index.model());
    if (!model || index.row() < 0 || index.row() >= model->rowCount())
        return nullptr;
    return &model->target(index.row());
}

constexpr int tagPadX = 6;
constexpr int tagPadY = 2;

// The 100000 tall rectangle leaves room for any ordinary number of wrapped lines, so the height
// returned is that of the text. A width below 1 is raised to 1 before wrapping.
int hintHeight(const QString& hint, const QFont& font, int width)
{
    const QFontMetrics fm(font);
    return fm.boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, hint).height();
}

// The "circle" or "checkmark.circle.fill" mark.
void drawChoiceMark(QPainter& p, const QRectF& r, bool chosen, const QPalette& palette)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by one pixel so that the outline, 1.3 wide and centred on the edge, stays inside the
    // mark's square.
    const QRectF circle = r.adjusted(1, 1, -1, -1);
    if (chosen) {
        p.setPen(Qt::NoPen);
        p.setBrush(UiTone::underWhite(UiTone::accent(palette)));
        p.drawEllipse(circle);
        // The stroke grows with the circle down to a floor of 1.5: a circle 18 wide gets 18 / 9 =
        // 2, one 12 wide gets 1.5.
        QPen pen(Qt::white, std::max(1.5, circle.width() / 9));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        const double w = circle.width();
        QPainterPath tick;
        // The points are fractions of the diameter, so the tick scales with the font. In a circle
        // 20 wide it runs from (5.6, 10.4) down to (8.8, 13.6) and up to (14.6, 7.2), counted from
        // the top left.
        tick.moveTo(circle.left() + w * 0.28, circle.top() + w * 0.52);
        tick.lineTo(circle.left() + w * 0.44, circle.top() + w * 0.68);
        tick.lineTo(circle.left() + w * 0.73, circle.top() + w * 0.36);
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else {
        p.setPen(QPen(UiTone::secondary(palette), 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
    }
    p.restore();
}

} // namespace

// Works downwards with y as the cursor: each part is placed at y, which then moves past it. The
// fonts measured here must be the ones paint sets for the same parts. `left` and `top` only shift
// the result; the height follows from target, font and width.
TargetCardLayout TargetCardLayout::compute(const SyncTargetInfo& target, const QFont& base, int left, int top,
                                           int width)
{
    TargetCardLayout l;
    const QFontMetrics headFm(TypeScale::headline(base));
    const QFontMetrics tagFm(TypeScale::caption2(base, QFont::DemiBold));
    const QFontMetrics stateFm(TypeScale::caption(base, QFont::DemiBold));
    const QFontMetrics rowFm(TypeScale::caption(base));
    const QFontMetrics noteFm(TypeScale::caption2(base));

    // A card 300 wide leaves 300 - 24 = 276 for its content; one 50 wide gets the floor of 40
    // instead of 26.
    const int inner = std::max(40, width - 2 * padding);
    const int x = left + padding;
    int y = top + padding;

    // Header: mark, name, default tag, flexible space, state label.
    const int headerHeight = std::max(headFm.height(), stateFm.height());
    // The mark is a square of the headline's height, centred in the header in case the state font
    // is taller.
    const int mark = headFm.height();
    l.icon = QRect(x, y + (headerHeight - mark) / 2, mark, mark);
    // The state label is placed first because it is drawn in full; the name gets what is left of
    // it, less a gap of 8.
    const int stateWidth = stateFm.horizontalAdvance(TargetCardText::stateLabel(target));
    l.stateLabel = QRect(x + inner - stateWidth, y, stateWidth, headerHeight);
    int nameRight = l.stateLabel.left() - 8;
    if (target.is_default.value_or(false)) {
        const QSize tag(tagFm.horizontalAdvance(QStringLiteral("默认")) + 2 * tagPadX, tagFm.height() + 2 * tagPadY);
        // The name's exact (fractional) width rounded up: a rounded-down width would make the
        // painter elide a name that fits.
        const int natural = int(std::ceil(
                                QFontMetricsF(TypeScale::headline(base)).horizontalAdvance(target.displayName())))
            + 1;
        // QRect::right() is the last pixel inside the rectangle, so + 7 leaves a gap of 6. The
        // name takes its natural width or, if that is too long, what the gaps and the tag leave:
        // with the icon ending at 31, nameRight at 200 and a tag 36 wide, 200 - 38 - 36 - 6 = 120.
        const int nameWidth = std::min(natural, nameRight - (l.icon.right() + 7) - tag.width() - 6);
        l.name = QRect(l.icon.right() + 7, y, std::max(0, nameWidth), headerHeight);
        // The tag follows the end of the name, not the right edge, which is why the name's
        // rectangle is cut to its text in this branch only.
        l.defaultTag = QRect(QPoint(l.name.right() + 7, y + (headerHeight - tag.height()) / 2), tag);
    } else {
        l.name = QRect(l.icon.right() + 7, y, std::max(0, nameRight - (l.icon.right() + 7)), headerHeight);
    }
    y += headerHeight + partSpacing;

    // The detail grid: the label column as wide as its widest label.
    const QList<TargetCardText::DetailRow> rows = TargetCardText::detailRows(target);
    // The note has no label and spans both columns, so it has no say in the column's width.
    for (const TargetCardText::DetailRow& row : rows) {
        if (!row.label.isEmpty())
            l.labelColumnWidth = std::max(l.labelColumnWidth, rowFm.horizontalAdvance(row.label));
    }
    for (int i = 0; i < rows.size(); ++i) {
        const int h = rows[i].label.isEmpty() ? noteFm.height() : rowFm.height();
        l.rows.append(QRect(x, y, inner, h));
        // The gap goes between rows and not after the last: three rows 14 high take 3 * 14 + 2 * 4
        // = 50.
        y += h + (i + 1 < rows.size() ? rowSpacing : 0);
    }

    if (const std::optional<QString> hint = TargetCardText::hintLine(target)) {
        y += partSpacing;
        // The hint wraps, so its height depends on the width; paint draws it into this same
        // rectangle with the same font.
        const int h = hintHeight(*hint, TypeScale::caption2(base), inner);
        l.hint = QRect(x, y, inner, h);
        y += h;
    }
    y += padding;
    // Only now is the height known, with y past the last part and the bottom padding.
    l.card = QRect(left, top, width, y - top);
    return l;
}

TargetCardDelegate::TargetCardDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

// Lays the card out at the origin, as only its height matters here. An index without a target
// takes no space.
int TargetCardDelegate::rowHeight(const QModelIndex& index, const QFont& base, int width)
{
    const SyncTargetInfo* target = targetOf(index);
    if (!target)
        return 0;
    const int card = TargetCardLayout::compute(*target, base, 0, 0, width).height();
    // The gap belongs to the row above it, so a row changes height when another is added after it
    // or when it becomes the last.
    const bool last = index.row() + 1 >= index.model()->rowCount();
    return card + (last ? 0 : TargetCardLayout::cardSpacing);
}

QSize TargetCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The list lays its rows out at the viewport's width.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // paint lays out at the option's rectangle instead, so the measured height fits as long as
    // rows fill the viewport's width.
    const int width = view ? view->viewport()->width() : option.rect.width();
    return QSize(width, rowHeight(index, option.font, width));
}

void TargetCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const SyncTargetInfo* target = targetOf(index);
    if (!target)
        return;
    const QFont& base = option.font;
    // An inert card is dimmed by its opacity alone, not by the disabled colours as well.
    QPalette palette = option.palette;
    palette.setCurrentColorGroup(QPalette::Active);
    const TargetCardLayout l = TargetCardLayout::compute(*target, base, option.rect.left(), option.rect.top(),
                                                         option.rect.width());
    const bool chosen = index.data(TargetListModel::ChosenRole).toBool();
    // The same rule decides the model's item flags, so the dimmed cards are exactly those that are
    // not enabled.
    const bool inert = !TargetCardText::clickResult(*target);
    const bool focused = (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Enabled);

    QPainter& p = *painter;
    // Opacity, font, pen and brush all change below, and the painter is shared with whatever is
    // drawn next, so this must be paired with the restore at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (inert)
        p.setOpacity(0.45);

    // Card: rounded fill and outline; the keyboard's place gets a stronger outline.
    const QRectF box = QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = chosen ? UiTone::accent(palette) : Style::controlBackground(palette);
    if (chosen)
        fill.setAlphaF(0.12);
    QColor stroke = chosen ? UiTone::accent(palette) : UiTone::faint(palette, 0.08);
    if (chosen)
        stroke.setAlphaF(0.45);
    if (chosen) {
        // The tinted fill lies over the control background, as on an opaque card.
        p.setPen(Qt::NoPen);
        p.setBrush(Style::controlBackground(palette));
        p.drawRoundedRect(box, 10, 10);
    }
    p.setBrush(fill);
    // Focus outranks the chosen state: a focused card gets the full accent 2 wide, whether chosen
    // or not.
    p.setPen(QPen(focused ? UiTone::accent(palette) : stroke, focused ? 2 : 1));
    p.drawRoundedRect(box, 10, 10);

    // Header.
    drawChoiceMark(p, l.icon, chosen, palette);
    p.setFont(TypeScale::headline(base));
    p.setPen(palette.color(QPalette::WindowText));
    const QFontMetrics headFm(p.font());
    p.drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter,
               headFm.elidedText(target->displayName(), Qt::ElideRight, l.name.width()));
    // An empty rectangle is how the layout says there is no default tag, so the target's flag is
    // not tested again.
    if (!l.defaultTag.isEmpty()) {
        QColor tagFill = UiTone::accent(palette);
        tagFill.setAlphaF(0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(tagFill);
        // A radius of half the height rounds the ends into semicircles.
        p.drawRoundedRect(QRectF(l.defaultTag), l.defaultTag.height() / 2.0, l.defaultTag.height() / 2.0);
        p.setFont(TypeScale::caption2(base, QFont::DemiBold));
        p.setPen(palette.color(QPalette::WindowText));
        p.drawText(l.defaultTag, Qt::AlignCenter, QStringLiteral("默认"));
    }
    p.setFont(TypeScale::caption(base, QFont::DemiBold));
    p.setPen(TargetCardText::stateIsGreen(*target) ? UiTone::green(palette) : UiTone::secondary(palette));
    p.drawText(l.stateLabel, Qt::AlignRight | Qt::AlignVCenter, TargetCardText::stateLabel(*target));

    // Detail grid: labels tertiary, values secondary, long values elided in the middle.
    const QList<TargetCardText::DetailRow> rows = TargetCardText::detailRows(*target);
    const QFont rowFont = TypeScale::caption(base);
    const QFont noteFont = TypeScale::caption2(base);
    const QFontMetrics rowFm(rowFont);
    const QFontMetrics noteFm(noteFont);
    // Texts and rectangles come from separate calls to detailRows and are paired by position, so
    // both calls must see the same target. The second bound keeps the index inside l.rows.
    for (int i = 0; i < rows.size() && i < l.rows.size(); ++i) {
        const QRect r = l.rows[i];
        if (rows[i].label.isEmpty()) {
            p.setFont(noteFont);
            p.setPen(UiTone::tertiary(palette));
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                       noteFm.elidedText(rows[i].value, Qt::ElideRight, r.width()));
            continue;
        }
        p.setFont(rowFont);
        p.setPen(UiTone::tertiary(palette));
        p.drawText(QRect(r.left(), r.top(), l.labelColumnWidth, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   rows[i].label);
        // The value starts after the shared label column and takes the rest: a row 276 wide with
        // labels 60 wide leaves 276 - 60 - 16 = 200.
        const QRect value(r.left() + l.labelColumnWidth + TargetCardLayout::columnSpacing, r.top(),
                          r.width() - l.labelColumnWidth - TargetCardLayout::columnSpacing, r.height());
        p.setPen(UiTone::secondary(palette));
        // Eliding in the middle keeps both the start and the end of a long path readable.
        p.drawText(value, Qt::AlignLeft | Qt::AlignVCenter,
                   rowFm.elidedText(rows[i].value, Qt::ElideMiddle, value.width()));
    }

    // compute asked hintLine the same question, so l.hint has been set whenever this branch runs.
    if (const std::optional<QString> hint = TargetCardText::hintLine(*target)) {
        p.setFont(noteFont);
        p.setPen(UiTone::orange(palette));
        p.drawText(l.hint, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, *hint);
    }
    p.restore();
}

} // namespace quillmer
