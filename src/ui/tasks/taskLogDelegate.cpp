/*
 * Works out where the parts of a task's log row lie, how tall the row is, and paints it. The
 * static layout() turns an entry, a width and a font into rectangles. sizeHint() takes only the
 * height from it, paint() fills the rectangles, and curlButtonRect() tells callers where the
 * button was drawn. No result is kept between calls, so the three agree only while they pass the
 * same font and width. An optional part the entry lacks keeps its null rectangle, which paint()
 * reads as the sign to skip it.
 */
#include "ui/tasks/taskLogDelegate.h"

#include "model/taskLogEntry.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"
#include "ui/tasks/taskLogModel.h"
#include "ui/tasks/taskLogText.h"

#include <QListView>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace quillmer {
namespace {

constexpr int kPadH = 16;
constexpr int kPadV = 5;
// The time column is as wide as "HH:mm:ss" in its font (at least the usual 68 points); the
// request blocks below a line start past it.
constexpr int kMinTimeWidth = 68;
constexpr int kTimeGap = 8;
// Measuring and drawing must share these flags, or text would wrap at other points than its height
// was computed for. Wrapping anywhere also breaks long URLs, which have no spaces.
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere;

// The font helpers serve both layout() and paint(), so a part is measured in the font it is drawn
// in.
QFont timeFont(const QFont& base)
{
    return TypeScale::monospaceCaption(base);
}
QFont badgeFont(const QFont& base)
{
    return TypeScale::caption2(base, QFont::DemiBold);
}
QFont codeFont(const QFont& base)
{
    return TypeScale::caption2(base, QFont::Medium);
}
QFont messageFont(const QFont& base)
{
    return TypeScale::monospaceCaption(base);
}
QFont blockLabelFont(const QFont& base)
{
    return TypeScale::caption2(base, QFont::DemiBold);
}
QFont blockTextFont(const QFont& base)
{
    return TypeScale::monospaceCaption(base);
}

// The rectangle to wrap in is practically endless downwards; a quarter of INT_MAX leaves room for
// adding to it without overflow. Empty text takes 0, not the height of one line.
int wrappedHeight(const QString& text, const QFont& font, int width)
{
    if (text.isEmpty())
        return 0;
    return QFontMetrics(font).boundingRect(QRect(0, 0, std::max(width, 1), INT_MAX / 4), kTextFlags, text).height();
}

// An empty string counts as missing, so it gets no label in the row either.
bool present(const std::optional<QString>& s)
{
    return s && !s->isEmpty();
}

QString curlButtonText()
{
    return QStringLiteral("复制 curl");
}

} // namespace

TaskLogDelegate::TaskLogDelegate(QListView* view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
}

// Places the parts from left to right, then downwards. QRect::right() and bottom() name the last
// pixel inside, hence the + 1 before each gap: a time 68 wide covers x 16 to 83, and the badge
// starts at 83 + 1 + 8 = 92.
TaskLogDelegate::Layout TaskLogDelegate::layout(const TaskLogEntry& entry, int width, const QFont& base)
{
    Layout l;
    // A width of 400 gives 368. Below 232 the value stays at 200, so a very narrow row runs past
    // its right edge instead of squeezing its text to nothing.
    const int inner = std::max(width - 2 * kPadH, 200);
    const QFontMetrics timeFm(timeFont(base));
    const QFontMetricsF exactTimeFm(timeFont(base));
    // Rounded up with one to spare: digits measuring 70.2 get 72, while 60.3 gives 62 and the
    // minimum of 68 wins.
    const int timeWidth = std::max(kMinTimeWidth,
                                   int(std::ceil(exactTimeFm.horizontalAdvance(QStringLiteral("00:00:00")))) + 1);
    l.time = QRect(kPadH, kPadV, timeWidth, timeFm.height());
    const QFontMetrics badgeFm(badgeFont(base));
    const QString origin = TaskLogText::originLabel(entry.source);
    // The extra 10 leaves 5 on each side of the centred label.
    l.badge = QRect(l.time.right() + 1 + kTimeGap, kPadV, badgeFm.horizontalAdvance(origin) + 10, badgeFm.height() + 2);
    const int contentX = l.badge.right() + 1 + 8;
    // At width 400 with a badge 34 wide, contentX is 92 + 34 + 8 = 134 and 384 - 134 = 250
    // remains.
    const int contentWidth = std::max(kPadH + inner - contentX, 80);
    const QFontMetrics codeFm(codeFont(base));
    int x = contentX;
    if (entry.stage && !entry.stage->isEmpty()) {
        // Rounded up: eliding measures the text exactly, and a pixel short would cut it.
        const QFontMetricsF stageFm(TypeScale::caption2(base));
        const int stageWidth = int(std::ceil(stageFm.horizontalAdvance(*entry.stage))) + 1;
        // A long stage gets at most half of the line, 125 of 250, and is elided when painted, so
        // the code keeps some room.
        l.stage = QRect(x, kPadV, std::min(stageWidth, contentWidth / 2), codeFm.height());
        x = l.stage.right() + 1 + 6;
    }
    l.code = QRect(x, kPadV, std::max(contentX + contentWidth - x, 0), codeFm.height());
    l.message = QRect(contentX, l.code.bottom() + 1 + 1, contentWidth,
                      wrappedHeight(entry.message, messageFont(base), contentWidth));
    int bottom = std::max({l.time.bottom(), l.badge.bottom(), l.message.bottom()}) + 1;

    // Params and curl that are set but empty come in here too. The 4 added to y is taken off again
    // at the end, so the row's height does not change.
    if (entry.params || entry.curl) {
        // The blocks start at the badge's left edge: 16 + 68 + 8 = 92.
        const int blockX = kPadH + timeWidth + kTimeGap;
        const int blockWidth = std::max(kPadH + inner - blockX, 80);
        const int labelHeight = QFontMetrics(blockLabelFont(base)).height();
        int y = bottom + 4;
        if (present(entry.params)) {
            l.paramsLabel = QRect(blockX, y, blockWidth, labelHeight);
            l.params = QRect(blockX, l.paramsLabel.bottom() + 1, blockWidth,
                             wrappedHeight(*entry.params, blockTextFont(base), blockWidth));
            y = l.params.bottom() + 1 + 4;
        }
        if (present(entry.curl)) {
            const QFontMetrics buttonFm(TypeScale::caption2(base));
            const int buttonWidth = buttonFm.horizontalAdvance(curlButtonText()) + 12;
            const int headerHeight = std::max(labelHeight, buttonFm.height() + 4);
            l.curlLabel = QRect(blockX, y, blockWidth - buttonWidth, headerHeight);
            l.curlButton = QRect(blockX + blockWidth - buttonWidth, y, buttonWidth, headerHeight);
            y += headerHeight + 4;
            // The text wraps in 12 less than the box's width and the box is 12 taller than the
            // text, because paint() insets it by 6 on each side. These numbers must change
            // together.
            l.curlBox = QRect(blockX, y, blockWidth,
                              wrappedHeight(*entry.curl, blockTextFont(base), blockWidth - 12) + 12);
            y = l.curlBox.bottom() + 1 + 4;
        }
        bottom = y - 4;
    }
    // The added 1 is the pixel row of the divider.
    l.height = bottom + kPadV + 1;
    return l;
}

// Computes the row's layout again, so it does not depend on the row having been painted. The empty
// rectangle of a row without curl contains no point, so a hit test on it fails.
QRect TaskLogDelegate::curlButtonRect(const QModelIndex& index, const QRect& rowRect) const
{
    const auto* model = qobject_cast<const TaskLogModel*>(index.model());
    if (!model)
        return {};
    const Layout l = layout(model->entry(index.row()), rowRect.width(), m_view->font());
    return l.curlButton.isNull() ? QRect() : l.curlButton.translated(rowRect.topLeft());
}

// The height is measured for the viewport's width. A row painted at another width would wrap
// differently and no longer fit the height reserved here.
QSize TaskLogDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const TaskLogModel*>(index.model());
    if (!model)
        return {};
    const int width = m_view->viewport()->width();
    return {width, layout(model->entry(index.row()), width, m_view->font()).height};
}

void TaskLogDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const TaskLogModel*>(index.model());
    if (!model)
        return;
    const TaskLogEntry& entry = model->entry(index.row());
    const QPalette& palette = option.palette;
    const QFont& base = m_view->font();
    const Layout l = layout(entry, option.rect.width(), base);
    QPainter& p = *painter;
    // The view uses one painter for many rows, so the shift to this row's corner and the pens,
    // brushes and fonts set below must be undone by restore().
    p.save();
    p.translate(option.rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    const QRect row(0, 0, option.rect.width(), l.height);
    // What the row lies on: the list's background, or the selection's faint fill over it.
    QPalette under = palette;
    if (option.state & QStyle::State_Selected) {
        const QColor fill = UiTone::faint(palette, 0.06);
        p.fillRect(row, fill);
        under.setColor(QPalette::Base, UiTone::composited(fill, palette.color(QPalette::Base)));
    }
    if ((option.state & QStyle::State_HasFocus) && m_view->hasFocus()) {
        QColor ring = UiTone::accent(palette);
        ring.setAlphaF(0.6);
        p.setPen(QPen(ring, 1));
        p.setBrush(Qt::NoBrush);
        // The half pixels put the ring on pixel centres, and its lower edge stays above the
        // divider: in a row 40 tall, the ring ends at 38.5 and the divider lies at 39.5.
        p.drawRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -1.5));
    }

    p.setFont(timeFont(base));
    p.setPen(UiTone::secondary(palette));
    p.drawText(l.time, Qt::AlignLeft | Qt::AlignVCenter, TaskLogText::timeText(entry.ts));

    // This machine's lines in the desktop's accent, the server's in purple.
    const QColor originColor = entry.source == TaskLogSource::server ? UiTone::purple(palette)
                                                                     : UiTone::accent(palette);
    QColor badgeFill = originColor;
    badgeFill.setAlphaF(0.15);
    p.setPen(Qt::NoPen);
    p.setBrush(badgeFill);
    p.drawRoundedRect(QRectF(l.badge), l.badge.height() / 2.0, l.badge.height() / 2.0);
    p.setFont(badgeFont(base));
    // Takes the adjusted palette, so the label's colour is worked out against the selection's fill
    // when the row is selected.
    p.setPen(UiTone::onTint(originColor, 0.15, under));
    p.drawText(l.badge, Qt::AlignCenter, TaskLogText::originLabel(entry.source));

    // The rectangle is set only when the stage has text, which is what allows the dereference. The
    // params and curl parts below rely on the same rule.
    if (!l.stage.isNull()) {
        p.setFont(TypeScale::caption2(base));
        p.setPen(UiTone::secondary(palette));
        p.drawText(l.stage, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(*entry.stage, Qt::ElideRight, l.stage.width()));
    }
    p.setFont(codeFont(base));
    p.setPen(UiTone::color(palette, TaskLogText::codeTone(entry.code)));
    p.drawText(l.code, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(entry.code, Qt::ElideRight, l.code.width()));
    p.setFont(messageFont(base));
    p.setPen(palette.color(QPalette::Text));
    p.drawText(l.message, kTextFlags, entry.message);

    if (!l.paramsLabel.isNull()) {
        p.setFont(blockLabelFont(base));
        p.setPen(UiTone::secondary(palette));
        p.drawText(l.paramsLabel, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("params"));
        p.setFont(blockTextFont(base));
        p.setPen(palette.color(QPalette::Text));
        p.drawText(l.params, kTextFlags, *entry.params);
    }
    if (!l.curlBox.isNull()) {
        p.setFont(blockLabelFont(base));
        p.setPen(UiTone::secondary(palette));
        p.drawText(l.curlLabel, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("curl"));
        p.setFont(TypeScale::caption2(base));
        p.setPen(UiTone::accent(palette));
        p.drawText(l.curlButton, Qt::AlignCenter, curlButtonText());
        p.setPen(Qt::NoPen);
        p.setBrush(UiTone::faint(palette, 0.05));
        p.drawRoundedRect(QRectF(l.curlBox), 4, 4);
        p.setFont(blockTextFont(base));
        p.setPen(palette.color(QPalette::Text));
        p.drawText(l.curlBox.adjusted(6, 6, -6, -6), kTextFlags, *entry.curl);
    }

    p.setPen(QPen(UiTone::faint(palette, 0.1), 1));
    // Centred on the last pixel row; on a whole coordinate, antialiasing would smear the line over
    // two rows.
    p.drawLine(QPointF(0, l.height - 0.5), QPointF(row.width(), l.height - 0.5));
    p.restore();
}

} // namespace quillmer
