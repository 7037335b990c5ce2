/*
 * Draws a row of tabs whose label and count are styled apart. The tab data holds both as a pair,
 * written by addStatusTab and setCount and read back through partsOf by the sizing and the
 * painting. paintEvent draws the tabs itself, while layout, selection and input stay with QTabBar.
 */
#include "ui/tasks/statusTabBar.h"

#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"

#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace quillmer {

namespace {

constexpr int padX = 12;
constexpr int padTop = 10;
constexpr int padBottom = 6;
constexpr int gap = 4;
constexpr int underline = 2;

QFont countFont(const QFont& base)
{
    return TypeScale::caption2(base);
}

} // namespace

StatusTabBar::StatusTabBar(QWidget* parent)
    : QTabBar(parent)
{
    setExpanding(true);
    setDrawBase(false);
    setDocumentMode(true);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideRight);
}

int StatusTabBar::addStatusTab(const QString& label)
{
    const int index = addTab(label);
    // setCount reads the label back from the tab data, so the pair has to be there first;
    // otherwise the label would come out empty.
    setTabData(index, QVariantList{label, 0});
    setCount(index, 0);
    return index;
}

void StatusTabBar::setCount(int index, int count)
{
    const Parts parts = partsOf(index);
    setTabText(index, parts.label + QStringLiteral("  ") + QString::number(count));
    setTabToolTip(index, parts.label + QStringLiteral("：") + QString::number(count));
    setTabData(index, QVariantList{parts.label, count});
}

StatusTabBar::Parts StatusTabBar::partsOf(int index) const
{
    // A tab without data gives an empty label and 0, since value() returns a default for a missing
    // entry.
    const QVariantList pair = tabData(index).toList();
    return {pair.value(0).toString(), pair.value(1).toInt()};
}

QSize StatusTabBar::tabSizeHint(int index) const
{
    const Parts parts = partsOf(index);
    // Measured in the selected weight for every tab, so that selecting one does not change its
    // size.
    const QFontMetrics labelMetrics(TypeScale::body(font(), QFont::DemiBold));
    const QFontMetrics countMetrics(countFont(font()));
    const int width = 2 * padX + labelMetrics.horizontalAdvance(parts.label) + gap
        + countMetrics.horizontalAdvance(QString::number(parts.count));
    const int height = padTop + std::max(labelMetrics.height(), countMetrics.height()) + padBottom + gap + underline;
    return {width, height};
}

QSize StatusTabBar::minimumTabSizeHint(int index) const
{
    // Narrow windows elide the label; the row never scrolls.
    const QSize full = tabSizeHint(index);
    // The minimum is 48 pixels, or the full width where that is smaller.
    return {std::min(full.width(), 4 * padX), full.height()};
}

void StatusTabBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), UiTone::faint(pal, 0.03));
    const QFont countFace = countFont(font());
    const QFontMetrics countMetrics(countFace);
    for (int i = 0; i < count(); ++i) {
        const QRect tab = tabRect(i);
        const bool selected = i == currentIndex();
        const Parts parts = partsOf(i);
        const QFont labelFace = TypeScale::body(font(), selected ? QFont::DemiBold : QFont::Normal);
        const QFontMetrics labelMetrics(labelFace);
        const QString number = QString::number(parts.count);
        const int numberWidth = countMetrics.horizontalAdvance(number);
        // The count is not shortened; the label gets what is left. A tab 100 wide with a count 8
        // wide leaves 100 - 24 - 4 - 8 = 64.
        const int room = std::max(0, tab.width() - 2 * padX - gap - numberWidth);
        const QString label = labelMetrics.elidedText(parts.label, Qt::ElideRight, room);
        const int textWidth = labelMetrics.horizontalAdvance(label) + gap + numberWidth;
        const int left = tab.left() + (tab.width() - textWidth) / 2;
        const int lineHeight = std::max(labelMetrics.height(), countMetrics.height());
        const QRect line(left, tab.top() + padTop, textWidth, lineHeight);

        p.setFont(labelFace);
        p.setPen(selected ? pal.color(QPalette::Text) : UiTone::secondary(pal));
        p.drawText(QRect(line.left(), line.top(), labelMetrics.horizontalAdvance(label), lineHeight),
                   Qt::AlignLeft | Qt::AlignBottom, label);
        p.setFont(countFace);
        p.setPen(selected ? UiTone::accent(pal) : UiTone::secondary(pal));
        // QRect::right() is left + width - 1, hence the + 1: with left 20, width 50 and a count 8
        // wide, the number starts at 62.
        p.drawText(QRect(line.right() - numberWidth + 1, line.top(), numberWidth, lineHeight - 1),
                   Qt::AlignRight | Qt::AlignBottom, number);
        if (selected) {
            // bottom() is likewise the last row inside, so a tab 38 high starting at 0 is filled
            // on rows 36 and 37.
            p.fillRect(QRect(tab.left(), tab.bottom() - underline + 1, tab.width(), underline), UiTone::accent(pal));
            if (hasFocus()) {
                QStyleOptionFocusRect focus;
                focus.initFrom(this);
                // initFrom sets the rectangle of the whole bar, so it is replaced by one just
                // around the text.
                focus.rect = line.adjusted(-4, -2, 4, 2);
                style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
            }
        }
    }
}

} // namespace quillmer
