/*
 * Lays out and paints one gallery card per task. TaskCardLayout::of stacks the parts from top to
 * bottom and cardHeight adds up the same steps, so the two must change together. paint looks up
 * the task by row, draws the frame, the thumbnail and the status capsule over it, then the texts,
 * badge and progress bar below. The frame and thumbnail use the piece cache and the name's line
 * split uses a text cache; both are mutable because paint is const. The view state and hover are
 * held by reference and must outlive the delegate.
 */
#include "ui/tasks/taskCardDelegate.h"

#include "ui/kit/privacyHover.h"
#include "ui/kit/privacyPaint.h"
#include "ui/kit/taskPainter.h"
#include "ui/kit/taskViewState.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"
#include "ui/tasks/taskListModel.h"
#include "ui/tasks/taskSortKey.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace quillmer {

using namespace TaskPainter;

namespace {

constexpr int kPad = 8;

// Room for two lines is reserved even when a name needs one, so the parts below it sit at the same
// height on every card of one size.
int nameHeight(const QFont& font)
{
    return QFontMetrics(TypeScale::caption(font, QFont::Medium)).lineSpacing() * 2;
}

// The name's first line as it wraps at `width` and the rest elided in the middle.
TaskCardDelegate::NameLines splitName(const QString& text, int width, const QFont& font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    // Long names without spaces (file names often are) break anywhere rather than run off.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    // With no line to lay out, both parts stay empty and nothing is drawn for the name.
    if (!first.isValid()) {
        layout.endLayout();
        return {};
    }
    // The width has to be set before textLength is read, since it decides where the line breaks.
    // If 20 of 50 characters fit, `first` takes those 20 and the other 30 go on to be elided.
    first.setLineWidth(width);
    TaskCardDelegate::NameLines lines;
    lines.first = text.left(first.textLength());
    const QString rest = text.mid(first.textLength());
    layout.endLayout();
    // Eliding in the middle keeps the end of the name, where a file's extension is. A name that
    // fits one line leaves `second` empty.
    if (!rest.isEmpty())
        lines.second = QFontMetrics(font).elidedText(rest, Qt::ElideMiddle, width);
    return lines;
}

} // namespace

int TaskCardLayout::cardHeight(int cardWidth, const QFont& font)
{
    const int cap2 = QFontMetrics(TypeScale::caption2(font)).height();
    const int badge = QFontMetrics(TypeScale::caption2(font, QFont::DemiBold)).height() + 4;
    // The thumbnail is square, so its height follows from the card's width: a card 160 wide has a
    // thumbnail 160 - 2 * 8 = 144 high.
    const int thumb = cardWidth - 2 * kPad;
    return kPad + thumb + 8 + nameHeight(font) + 8 + cap2 + 8 + badge + 8 + cap2 + 8 + 4 + kPad;
}

TaskCardLayout TaskCardLayout::of(const QRect& cell, const QFont& font)
{
    TaskCardLayout l;
    // A cell 172 wide gives a card of 172 - 2 * 6 = 160. The height works the same way: the cell
    // must be cardHeight plus twice cellInset for the bottom padding to come out equal to the top.
    l.card = cell.adjusted(cellInset, cellInset, -cellInset, -cellInset);
    const int x = l.card.left() + kPad;
    const int w = l.card.width() - 2 * kPad;
    int y = l.card.top() + kPad;
    l.thumbnail = QRect(x, y, w, w);
    y += w + 8;
    l.name = QRect(x, y, w, nameHeight(font));
    y += l.name.height() + 8;
    const int cap2 = QFontMetrics(TypeScale::caption2(font)).height();
    l.coverLine = QRect(x, y, w, cap2);
    y += cap2 + 8;
    const int badge = QFontMetrics(TypeScale::caption2(font, QFont::DemiBold)).height() + 4;
    l.badge = QRect(x, y, w, badge);
    y += badge + 8;
    l.transferLine = QRect(x, y, w, cap2);
    y += cap2 + 8;
    l.progress = QRect(x, y, w, 4);
    return l;
}

TaskCardDelegate::TaskCardDelegate(const TaskViewState& state, const PrivacyHover& hover, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_state(state)
    , m_hover(hover)
{
}

void TaskCardDelegate::drawName(QPainter& p, const QRect& rect, const QString& text, const QFont& font) const
{
    // Laying the name out is most of a card's text work, and a card repaints on every change of
    // its task: the lines are kept per name, width and font.
    const QString key = font.key() + u'|' + QString::number(rect.width()) + u'|' + text;
    const NameLines* lines = m_names.object(key);
    if (!lines) {
        auto* made = new NameLines(splitName(text, rect.width(), font));
        // The cache takes ownership. An entry has the default cost of 1 against a limit of 2000,
        // so this insert keeps it, and the pointer stays valid for the drawing below because no
        // other insert comes in between.
        m_names.insert(key, made);
        lines = made;
    }
    const int lineSpacing = QFontMetrics(font).lineSpacing();
    // The painter's font is not set here: the caller must already have set the same font as
    // `font`, or the text would not match the measured split.
    p.drawText(QRect(rect.left(), rect.top(), rect.width(), lineSpacing), Qt::AlignLeft | Qt::AlignVCenter,
               lines->first);
    if (!lines->second.isEmpty()) {
        p.drawText(QRect(rect.left(), rect.top() + lineSpacing, rect.width(), lineSpacing),
                   Qt::AlignLeft | Qt::AlignVCenter, lines->second);
    }
}

QSize TaskCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Every item gets the one size last given to setCellSize, whatever its task or the option
    // holds.
    return m_cell;
}

void TaskCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const TaskListModel*>(index.model());
    const SyncTask* task = model ? model->taskAt(index.row()) : nullptr;
    // A foreign model or a row without a task paints nothing, and this returns before the
    // painter's state is saved.
    if (!task)
        return;
    QPainter& p = *painter;
    const QPalette& pal = option.palette;
    const QFont& font = option.font;
    const bool inspected = m_state.inspectorTaskId == task->id;
    const TaskCardLayout l = TaskCardLayout::of(option.rect, font);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    QColor fill = inspected ? UiTone::accent(pal) : UiTone::faint(pal, 0.04);
    if (inspected)
        fill.setAlphaF(0.1);
    QColor stroke = inspected ? UiTone::accent(pal) : UiTone::faint(pal, 0.06);
    if (inspected)
        stroke.setAlphaF(0.45);
    // Checked last so that keyboard focus wins: a card that is both inspected and focused gets the
    // full accent outline, not the one at 0.45.
    if (option.state & QStyle::State_HasFocus)
        stroke = UiTone::accent(pal);
    // The key must hold everything the drawing below depends on: the size and both colours, alpha
    // included. The position is left out, so cards of equal size and colours share one frame.
    const QString frameKey = QStringLiteral("card:%1x%2:%3:%4")
                                 .arg(l.card.width())
                                 .arg(l.card.height())
                                 .arg(fill.rgba(), 0, 16)
                                 .arg(stroke.rgba(), 0, 16);
    m_pieces.draw(p, l.card, frameKey, [&](QPainter& q, const QRect& r) {
        q.save();
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(QPen(stroke, 1));
        q.setBrush(fill);
        // Moving the edges in by half a pixel keeps the one-pixel stroke inside the card's
        // rectangle.
        q.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        q.restore();
    });

    drawThumbnail(p, l.thumbnail, *task, m_state, option.widget, true, m_pieces);

    // The status on a capsule in the thumbnail's top-right corner.
    const QFont capsuleFont = TypeScale::caption2(font, QFont::DemiBold);
    const QFontMetrics fcap(capsuleFont);
    const QString status = TaskRowText::statusLabel(*task);
    // QRect::right() is one less than the true edge, hence the + 1. For a thumbnail from x 14 and
    // 144 wide, the edge is 158; a status text 40 wide makes a capsule 52 wide, from 100 to 152,
    // which leaves the gap of 6.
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

    // In privacy mode the names show in place while the pointer rests on the card, faded in and
    // out.
    const PrivacySource& privacy = *m_state.privacy;
    const double reveal = m_hover.reveal(task->id.toString());
    const QFont nameFont = TypeScale::caption(font, QFont::Medium);
    p.setFont(nameFont);
    p.setPen(pal.color(QPalette::Text));
    // The callback draws the name for the `pointed` value it is handed, so it must not rely on
    // being run with one particular value.
    PrivacyPaint::paintRevealed(p, privacy, reveal, [&](bool pointed) {
        drawName(p, l.name, PrivacyPaint::name(privacy, task->fileName, pointed).text, nameFont);
    });

    const QFont cap2 = TypeScale::caption2(font);
    const QFontMetrics fm2(cap2);
    p.setFont(cap2);
    if (task->hasCover()) {
        p.setPen(UiTone::secondary(pal));
        PrivacyPaint::paintRevealed(p, privacy, reveal, [&](bool pointed) {
            // A task can have a cover without a file name; the line then shows just the prefix.
            const QString cover = task->coverFileName ? PrivacyPaint::name(privacy, *task->coverFileName, pointed).text
                                                      : QString();
            p.drawText(l.coverLine, Qt::AlignLeft | Qt::AlignVCenter,
                       fm2.elidedText(QStringLiteral("封面 ") + cover, Qt::ElideMiddle, l.coverLine.width()));
        });
    } else {
        p.setPen(UiTone::tertiary(pal));
        p.drawText(l.coverLine, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("无封面"));
    }
    drawTransportBadge(p, l.badge.topLeft(), *task, font, pal);
    // The cover line's font is set again because the badge drawing in between was given the
    // painter.
    p.setFont(cap2);
    p.setPen(UiTone::secondary(pal));
    p.drawText(l.transferLine, Qt::AlignLeft | Qt::AlignVCenter,
               fm2.elidedText(task->sizeProgressLabel(), Qt::ElideRight, l.transferLine.width()));
    drawProgress(p, l.progress, taskProgress(*task), pal);
    p.restore();
}

} // namespace quillmer
