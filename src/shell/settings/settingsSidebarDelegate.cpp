/*
 * Paints one sidebar row: a rounded background, a symbol made of vector strokes, and a title over
 * a subtitle. paint settles the fill first, because the selected text colours are adjusted to it,
 * then places the symbol and both lines by the constants below. sizeHint adds up line heights from
 * the same font helpers and constants, so a change to the vertical layout must be made in both.
 * The base class's paint is not called.
 */
#include "shell/settings/settingsSidebarDelegate.h"

#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace quillmer {

namespace {

constexpr int padX = 10;
constexpr int padY = 7;
constexpr int markSize = 18;
constexpr int markGap = 10;
constexpr int lineGap = 2;

QFont titleFont(const QStyleOptionViewItem& option)
{
    return option.font;
}

QFont subtitleFont(const QStyleOptionViewItem& option)
{
    return TypeScale::caption2(option.font);
}

} // namespace

// The shapes are scaled from r, half the width less one pen width, which keeps the strokes inside
// a square box. At 18 pixels the pen is 1.5 and r is 7.5; below 15.6 pixels the pen stops thinning
// at 1.3.
void SettingsSidebarDelegate::paintSymbol(QPainter& p, const QRectF& box, const QString& section, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = box.width();
    QPen pen(color, std::max<qreal>(1.3, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF c = box.center();
    const qreal r = s / 2 - pen.widthF();
    if (section == u"account") {
        p.drawEllipse(c, r, r);
        p.drawEllipse(QPointF(c.x(), c.y() - r * 0.22), r * 0.32, r * 0.32);
        QPainterPath shoulders;
        shoulders.moveTo(c.x() - r * 0.62, c.y() + r * 0.62);
        shoulders.cubicTo(c.x() - r * 0.45, c.y() + r * 0.1, c.x() + r * 0.45, c.y() + r * 0.1, c.x() + r * 0.62,
                          c.y() + r * 0.62);
        p.drawPath(shoulders);
    } else if (section == u"general") {
        // Eight spokes, 45 degrees apart, run from the ring at 0.62 r out to r and form the teeth
        // of a gear.
        for (int i = 0; i < 8; ++i) {
            const qreal a = qDegreesToRadians(i * 45.0);
            p.drawLine(QPointF(c.x() + std::cos(a) * r * 0.62, c.y() + std::sin(a) * r * 0.62),
                       QPointF(c.x() + std::cos(a) * r, c.y() + std::sin(a) * r));
        }
        p.drawEllipse(c, r * 0.62, r * 0.62);
        p.drawEllipse(c, r * 0.25, r * 0.25);
    } else if (section == u"upload") {
        // The rectangle's centre lies 0.2 r below the box's centre. drawArc counts sixteenths of a
        // degree, counterclockwise from three o'clock, so 0 to 180 * 16 is the upper half.
        const QRectF dial(c.x() - r, c.y() - r * 0.8, 2 * r, 2 * r);
        p.drawArc(dial, 0, 180 * 16);
        p.drawLine(QPointF(dial.left(), dial.center().y()), QPointF(dial.left(), dial.center().y() + r * 0.35));
        p.drawLine(QPointF(dial.right(), dial.center().y()), QPointF(dial.right(), dial.center().y() + r * 0.35));
        p.drawLine(dial.center(), QPointF(dial.center().x() + r * 0.5, dial.center().y() - r * 0.55));
        p.setBrush(color);
        p.drawEllipse(dial.center(), r * 0.12, r * 0.12);
    } else {
        // The fallback for any other section name. Two arcs of 150 degrees start at 30 and 210,
        // which leaves a 30 degree gap before each arrowhead.
        const QRectF ring(c.x() - r * 0.8, c.y() - r * 0.8, r * 1.6, r * 1.6);
        p.drawArc(ring, 30 * 16, 150 * 16);
        p.drawArc(ring, 210 * 16, 150 * 16);
        // Screen y grows downward, so the sine is subtracted to match drawArc's angles. A dir of
        // -1 sends the two strokes left and down from the tip, 1 sends them right and up.
        const auto head = [&](qreal degrees, qreal dir) {
            const qreal a = qDegreesToRadians(degrees);
            const QPointF tip(c.x() + std::cos(a) * r * 0.8, c.y() - std::sin(a) * r * 0.8);
            p.drawLine(tip, tip + QPointF(dir * r * 0.35, 0));
            p.drawLine(tip, tip + QPointF(0, -dir * r * 0.35));
        };
        head(30, -1);
        head(210, 1);
    }
    p.restore();
}

void SettingsSidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const bool selected = opt.state & QStyle::State_Selected;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = opt.rect.adjusted(6, 2, -6, -2);
    // The selection's fill, softer without focus, and always one the selected texts read on.
    QColor fill = UiTone::selectionFill(opt.palette);
    // Softened only when both flags are missing: a list without focus in the active window keeps
    // the full fill.
    if (!(opt.state & QStyle::State_HasFocus) && !(opt.state & QStyle::State_Active)) {
        fill.setAlphaF(0.7f);
        // Over the window (a ratio of 1 only composites), then darkened or lightened as needed.
        fill = UiTone::readableOn(fill, opt.palette.color(QPalette::Window), 1.0);
        fill = UiTone::readableOn(fill, opt.palette.color(QPalette::HighlightedText));
    }
    if (selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(row, 6, 6);
    } else if (opt.state & QStyle::State_MouseOver) {
        painter->setPen(Qt::NoPen);
        QColor hover = opt.palette.color(QPalette::Text);
        hover.setAlphaF(0.06f);
        painter->setBrush(hover);
        painter->drawRoundedRect(row, 6, 6);
    }
    const QColor text = selected ? UiTone::readableOn(opt.palette.color(QPalette::HighlightedText), fill)
                                 : opt.palette.color(QPalette::Text);
    QColor secondary = text;
    if (selected) {
        secondary.setAlphaF(0.85f);
        secondary = UiTone::readableOn(secondary, fill);
    } else {
        secondary = UiTone::secondary(opt.palette);
    }

    // For an item 200 pixels wide at x = 0, row runs from 6 to 193: the symbol spans 12 to 30, the
    // text starts at 40, and 143 pixels are left for it.
    const QRectF mark(row.left() + padX - 4, row.center().y() - markSize / 2.0, markSize, markSize);
    paintSymbol(*painter, mark, index.data(symbolRole).toString(),
                selected ? text : UiTone::accent(opt.palette));

    const int textLeft = int(mark.right()) + markGap;
    const int width = row.right() - padX - textLeft;
    const QFontMetrics titleMetrics(titleFont(opt));
    const QFontMetrics subtitleMetrics(subtitleFont(opt));
    const int total = titleMetrics.height() + lineGap + subtitleMetrics.height();
    int y = row.center().y() - total / 2;
    painter->setFont(titleFont(opt));
    painter->setPen(text);
    painter->drawText(QRect(textLeft, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    y += titleMetrics.height() + lineGap;
    painter->setFont(subtitleFont(opt));
    painter->setPen(secondary);
    painter->drawText(QRect(textLeft, y, width, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      subtitleMetrics.elidedText(index.data(subtitleRole).toString(), Qt::ElideRight, width));
    painter->restore();
}

// The width is fixed whatever the texts are, as paint elides them. Line heights of 16 and 13 give
// 16 + 2 + 13 + 14 + 4 = 49; the last 4 are the 2 pixels paint trims from the top and from the
// bottom of the row.
QSize SettingsSidebarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const QFontMetrics titleMetrics(titleFont(option));
    const QFontMetrics subtitleMetrics(subtitleFont(option));
    return QSize(200, titleMetrics.height() + lineGap + subtitleMetrics.height() + 2 * padY + 4);
}

} // namespace quillmer
