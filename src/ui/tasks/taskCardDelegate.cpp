#include "ui/tasks/taskCardDelegate.h"

#include "ui/tasks/taskListModel.h"
#include "ui/tasks/taskPainter.h"
#include "ui/tasks/taskSortKey.h"
#include "ui/tasks/taskViewState.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace quillmer {

using namespace TaskPainter;

namespace {

constexpr int kPad = 8;

int nameHeight(const QFont& font)
{
    return QFontMetrics(caption(font, QFont::Medium)).lineSpacing() * 2;
}

// At most two lines, the second elided in the middle.
void drawTwoLines(QPainter& p, const QRect& rect, const QString& text, const QFont& font)
{
    const QFontMetrics fm(font);
    QTextLayout layout(text, font);
    QTextOption option;
    // Long names without spaces (file names often are) break anywhere rather than run off.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return;
    }
    first.setLineWidth(rect.width());
    const QString firstText = text.left(first.textLength());
    const QString rest = text.mid(first.textLength());
    layout.endLayout();
    p.drawText(QRect(rect.left(), rect.top(), rect.width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
               firstText);
    if (!rest.isEmpty()) {
        p.drawText(QRect(rect.left(), rect.top() + fm.lineSpacing(), rect.width(), fm.lineSpacing()),
                   Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(rest, Qt::ElideMiddle, rect.width()));
    }
}

} // namespace

int TaskCardLayout::cardHeight(int cardWidth, const QFont& font)
{
    const int cap2 = QFontMetrics(caption2(font)).height();
    const int badge = QFontMetrics(caption2(font, QFont::DemiBold)).height() + 4;
    const int thumb = cardWidth - 2 * kPad;
    return kPad + thumb + 8 + nameHeight(font) + 8 + cap2 + 8 + badge + 8 + cap2 + 8 + 4 + kPad;
}

TaskCardLayout TaskCardLayout::of(const QRect& cell, const QFont& font)
{
    TaskCardLayout l;
    l.card = cell.adjusted(cellInset, cellInset, -cellInset, -cellInset);
    const int x = l.card.left() + kPad;
    const int w = l.card.width() - 2 * kPad;
    int y = l.card.top() + kPad;
    l.thumbnail = QRect(x, y, w, w);
    y += w + 8;
    l.name = QRect(x, y, w, nameHeight(font));
    y += l.name.height() + 8;
    const int cap2 = QFontMetrics(caption2(font)).height();
    l.coverLine = QRect(x, y, w, cap2);
    y += cap2 + 8;
    const int badge = QFontMetrics(caption2(font, QFont::DemiBold)).height() + 4;
    l.badge = QRect(x, y, w, badge);
    y += badge + 8;
    l.transferLine = QRect(x, y, w, cap2);
    y += cap2 + 8;
    l.progress = QRect(x, y, w, 4);
    return l;
}

TaskCardDelegate::TaskCardDelegate(const TaskViewState& state, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_state(state)
{
}

QSize TaskCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return m_cell;
}

void TaskCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const TaskListModel*>(index.model());
    const SyncTask* task = model ? model->taskAt(index.row()) : nullptr;
    if (!task)
        return;
    QPainter& p = *painter;
    const QPalette& pal = option.palette;
    const QFont& font = option.font;
    const bool inspected = m_state.inspectorTaskId == task->id;
    const TaskCardLayout l = TaskCardLayout::of(option.rect, font);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    QColor fill = inspected ? accent(pal) : primary(pal, 0.04);
    if (inspected)
        fill.setAlphaF(0.1);
    QColor stroke = inspected ? accent(pal) : primary(pal, 0.06);
    if (inspected)
        stroke.setAlphaF(0.45);
    if (option.state & QStyle::State_HasFocus)
        stroke = accent(pal);
    p.setPen(QPen(stroke, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

    drawThumbnail(p, l.thumbnail, *task, m_state, option.widget, true);

    // The status on a capsule in the thumbnail's top-right corner.
    const QFont capsuleFont = caption2(font, QFont::DemiBold);
    const QFontMetrics fcap(capsuleFont);
    const QString status = TaskRowText::statusLabel(*task);
    const QRect capsule(l.thumbnail.right() + 1 - 6 - (fcap.horizontalAdvance(status) + 12), l.thumbnail.top() + 6,
                        fcap.horizontalAdvance(status) + 12, fcap.height() + 6);
    QColor capsuleFill = pal.color(QPalette::Base);
    capsuleFill.setAlphaF(0.82);
    p.setPen(Qt::NoPen);
    p.setBrush(capsuleFill);
    p.drawRoundedRect(QRectF(capsule), capsule.height() / 2.0, capsule.height() / 2.0);
    p.setFont(capsuleFont);
    p.setPen(pal.color(QPalette::Text));
    p.drawText(capsule, Qt::AlignCenter, status);

    p.setFont(caption(font, QFont::Medium));
    p.setPen(pal.color(QPalette::Text));
    drawTwoLines(p, l.name, shownName(task->fileName, m_state.privacyMode), caption(font, QFont::Medium));

    const QFont cap2 = caption2(font);
    const QFontMetrics fm2(cap2);
    p.setFont(cap2);
    if (task->hasCover()) {
        p.setPen(secondary(pal));
        const QString cover = task->coverFileName ? shownName(*task->coverFileName, m_state.privacyMode) : QString();
        p.drawText(l.coverLine, Qt::AlignLeft | Qt::AlignVCenter,
                   fm2.elidedText(QStringLiteral("封面 ") + cover, Qt::ElideMiddle, l.coverLine.width()));
    } else {
        p.setPen(tertiary(pal));
        p.drawText(l.coverLine, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("无封面"));
    }
    drawTransportBadge(p, l.badge.topLeft(), *task, font, pal);
    p.setFont(cap2);
    p.setPen(secondary(pal));
    p.drawText(l.transferLine, Qt::AlignLeft | Qt::AlignVCenter,
               fm2.elidedText(task->sizeProgressLabel(), Qt::ElideRight, l.transferLine.width()));
    drawProgress(p, l.progress, taskProgress(*task), pal);
    p.restore();
}

} // namespace quillmer
