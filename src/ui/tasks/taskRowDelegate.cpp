/*
 * Lays out and paints one row of the task list. TaskRowLayout turns the row's rectangle and font
 * into a rectangle for each part, and paint draws into these, so a hit test that asks the same
 * layout finds things where they were drawn. LineHeights gives both the row height and the layout
 * their line heights, which keeps the two in step. Hover, inspection and privacy are read from
 * shared state at each paint, and names are drawn through the privacy helpers in a masked and a
 * real form.
 */
#include "ui/tasks/taskRowDelegate.h"

#include "app/appModel.h"
#include "ui/kit/privacyHover.h"
#include "ui/kit/privacyPaint.h"
#include "ui/kit/taskPainter.h"
#include "ui/kit/taskViewState.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"
#include "ui/tasks/taskListModel.h"
#include "ui/tasks/taskSortKey.h"

#include <QPainter>

#include <cmath>

namespace quillmer {

using namespace TaskPainter;

namespace {

// Sizes in logical pixels: the padding at the sides and at top and bottom, the square thumbnail
// and the square hover button.
constexpr int kPadH = 16;
constexpr int kPadV = 10;
constexpr int kThumb = 64;
constexpr int kButton = 22;

// The line heights follow the view's font, so rows grow with it. The name line gets 2 pixels more
// than its font needs.
struct LineHeights {
    int name, cap, cap2;
    explicit LineHeights(const QFont& font)
        : name(QFontMetrics(TypeScale::body(font, QFont::Medium)).height() + 2)
        , cap(QFontMetrics(TypeScale::caption(font)).height())
        , cap2(QFontMetrics(TypeScale::caption2(font)).height())
    {
    }
    // Adds up the same heights and gaps that TaskRowLayout::of steps through, the last 4 being the
    // progress bar; a change in one must be made in the other. With name 20, cap 15 and cap2 13 it
    // gives 20+4+13+2+13+4+15+4+22+4+4 = 105.
    int column() const { return name + 4 + cap2 + 2 + cap2 + 4 + cap + 4 + std::max(cap, kButton) + 4 + 4; }
};

} // namespace

// Depends on the font alone, so rows with and without a cover or hover buttons are equally tall. A
// text column of 105 beats the thumbnail's 64 and makes the row 125 high.
int TaskRowLayout::rowHeight(const QFont& font)
{
    return kPadV * 2 + std::max(kThumb, LineHeights(font).column());
}

// Stacks the text lines from the top down beside the thumbnail, with y as the running top of the
// next line. The result is in the same coordinates as the row passed in.
TaskRowLayout TaskRowLayout::of(const QRect& row, const QFont& font, const SyncTask& task, bool hovered)
{
    const LineHeights h(font);
    TaskRowLayout l;
    const int top = row.top() + kPadV;
    l.thumbnail = QRect(row.left() + kPadH, top, kThumb, kThumb);
    // QRect::right() is the last pixel inside, so 1 is added to get past the thumbnail before the
    // gap of 12. For a row starting at 0 the thumbnail covers 16 to 79 and the text starts at 92.
    const int x = l.thumbnail.right() + 1 + 12;
    // A row 400 wide leaves 399 - 16 - 92 = 291. The floor of 40 keeps the width positive in a
    // very narrow view, where the text then runs past the row's padding.
    const int w = std::max(40, row.right() - kPadH - x);
    int y = top;
    l.nameLine = QRect(x, y, w, h.name);
    y += h.name + 4;
    l.videoLine = QRect(x, y, w, h.cap2);
    y += h.cap2 + 2;
    l.coverLine = QRect(x, y, w, h.cap2);
    y += h.cap2 + 4;
    l.fileCount = QRect(x, y, w, h.cap);
    y += h.cap + 4;
    // The line is at least as tall as a button even when none is shown, so hovering does not shift
    // the progress bar.
    const int transferH = std::max(h.cap, kButton);
    l.transferLine = QRect(x, y, w, transferH);
    y += transferH + 4;
    l.progress = QRect(x, y, w, 4);
    if (hovered) {
        const QList<TaskRowText::Action> actions = TaskRowText::hoverActions(task);
        // Right-aligns the group: each button takes 22 plus a gap of 4, and the last gap is given
        // back. Three buttons on a line ending at 383 start at 383 - 78 + 4 = 309, and the third
        // ends exactly at 383.
        int bx = l.transferLine.right() + 1 - int(actions.size()) * (kButton + 4) + 4;
        for (TaskRowText::Action a : actions) {
            // y already stands at the progress bar here, so the line's height and gap are taken
            // off again to get back to its top; the rest centres the button in the line.
            l.hoverButtons.append({a, QRect(bx, y - transferH - 4 + (transferH - kButton) / 2, kButton, kButton)});
            bx += kButton + 4;
        }
    }
    return l;
}

// Measures with the fonts that paint uses, so the text and the rectangle match what is drawn. The
// masked and the real name can differ in width, which is why the caller chooses by `pointed`.
std::pair<QString, QRect> TaskRowLayout::name(const QFont& font, const SyncTask& task, const PrivacySource& privacy,
                                              bool pointed) const
{
    const int statusW = QFontMetrics(TypeScale::caption(font)).horizontalAdvance(TaskRowText::statusLabel(task));
    const QSize badge = transportBadgeSize(task, font);
    const QFont nameFont = TypeScale::body(font, QFont::Medium);
    // Sets aside the status, the badge, 6 pixels before the badge and 12 before the status. With a
    // line of 291, a status of 40 and a badge of 30, the name gets 203. On a tight line it still
    // gets 20.
    const int nameRoom = std::max(20, nameLine.width() - statusW - badge.width() - 6 - 12);
    const QString shown = QFontMetrics(nameFont).elidedText(PrivacyPaint::name(privacy, task.fileName, pointed).text,
                                                            Qt::ElideMiddle, nameRoom);
    // The width is that of the shortened text and not of the room it had, so the badge can sit
    // right behind a short name.
    return {shown,
            QRect(nameLine.left(), nameLine.top(), QFontMetrics(nameFont).horizontalAdvance(shown), nameLine.height())};
}

TaskRowDelegate::TaskRowDelegate(const TaskViewState& state, const PrivacyHover& hover, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_state(state)
    , m_hover(hover)
{
}

QSize TaskRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The rectangle may have no width yet when the view asks for sizes; 400 stands in until it has
    // one.
    return {option.rect.width() > 0 ? option.rect.width() : 400, TaskRowLayout::rowHeight(option.font)};
}

// Paints from the background up. An index from another model type, or a row with no task, leaves
// the row blank. State.privacy has to be set for any row that is painted, while state.app may be
// null.
void TaskRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const TaskListModel*>(index.model());
    const SyncTask* task = model ? model->taskAt(index.row()) : nullptr;
    if (!task)
        return;
    QPainter& p = *painter;
    const QPalette& pal = option.palette;
    const QFont& font = option.font;
    const bool hovered = m_state.hoveredTaskId == task->id;
    const bool inspected = m_state.inspectorTaskId == task->id;
    const TaskRowLayout l = TaskRowLayout::of(option.rect, font, *task, hovered);
    // The view paints its rows with one painter, so the pens and fonts set below must not leak
    // into the next row.
    p.save();

    // A row that is both inspected and hovered takes the stronger inspected tint. The bar at the
    // left edge looks the same in both cases.
    if (inspected || hovered) {
        QColor fill = UiTone::accent(pal);
        fill.setAlphaF(inspected ? 0.08 : 0.06);
        p.fillRect(option.rect, fill);
        p.fillRect(QRect(option.rect.left(), option.rect.top(), 3, option.rect.height()), UiTone::accent(pal));
    }
    if (option.state & QStyle::State_HasFocus) {
        QColor ring = UiTone::accent(pal);
        ring.setAlphaF(0.5);
        p.setPen(QPen(ring, 1, Qt::DotLine));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so 2 is
        // taken off at the right and bottom to inset it by one pixel on each side.
        p.drawRect(option.rect.adjusted(1, 1, -2, -2));
    }

    drawThumbnail(p, l.thumbnail, *task, m_state, option.widget, true, m_pieces);

    // Name line: name, badge, then the status at the right end. In privacy mode the names and
    // the directory show in place while the pointer rests on the row, faded in and out.
    const PrivacySource& privacy = *m_state.privacy;
    const double reveal = m_hover.reveal(task->id.toString());
    const QString status = TaskRowText::statusLabel(*task);
    const QFont capFont = TypeScale::caption(font);
    const QSize badge = transportBadgeSize(*task, font);
    // Both forms are worked out before drawing, because the badge position below needs the end of
    // each.
    const auto masked = l.name(font, *task, privacy, false);
    const auto real = l.name(font, *task, privacy, true);
    p.setFont(TypeScale::body(font, QFont::Medium));
    p.setPen(pal.color(QPalette::Text));
    PrivacyPaint::paintRevealed(p, privacy, reveal, [&](bool pointed) {
        const auto& [name, rect] = pointed ? real : masked;
        p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, name);
    });
    // The badge follows the end of the name as it changes.
    const int nameEnd = masked.second.right()
        + int(std::lround((real.second.right() - masked.second.right()) * reveal));
    drawTransportBadge(p, QPoint(nameEnd + 1 + 6, l.nameLine.center().y() - badge.height() / 2), *task, font, pal);
    p.setFont(capFont);
    p.setPen(UiTone::color(pal, TaskRowText::statusTone(*task)));
    // Drawn across the whole name line and aligned right; the width kept free in name() is what
    // stops it from meeting the badge.
    p.drawText(l.nameLine, Qt::AlignRight | Qt::AlignVCenter, status);

    // Files block: every file name goes through the privacy mask.
    const QFont cap2 = TypeScale::caption2(font);
    const QFontMetrics fm2(cap2);
    p.setFont(cap2);
    p.setPen(UiTone::secondary(pal));
    PrivacyPaint::paintRevealed(p, privacy, reveal, [&](bool pointed) {
        p.drawText(l.videoLine, Qt::AlignLeft | Qt::AlignVCenter,
                   fm2.elidedText(QStringLiteral("视频：") + PrivacyPaint::name(privacy, task->fileName, pointed).text,
                                  Qt::ElideMiddle, l.videoLine.width()));
    });
    if (task->hasCover()) {
        // The state is measured first and only the cover's name is shortened, so a long name does
        // not push the state out of the line.
        const QString stateText = TaskRowText::coverStateLabel(task->coverStatus);
        const int stateW = fm2.horizontalAdvance(stateText);
        PrivacyPaint::paintRevealed(p, privacy, reveal, [&](bool pointed) {
            const QString coverName =
                PrivacyPaint::name(privacy, task->coverFileName.value_or(QStringLiteral("cover.jpg")), pointed).text;
            const QString coverText = fm2.elidedText(QStringLiteral("封面：") + coverName, Qt::ElideMiddle,
                                                     std::max(20, l.coverLine.width() - stateW - 4));
            // Set inside the callback because the colour changes halfway through; on a second call
            // the name would otherwise start in the state's colour.
            p.setPen(UiTone::secondary(pal));
            p.drawText(l.coverLine, Qt::AlignLeft | Qt::AlignVCenter, coverText);
            p.setPen(UiTone::color(pal, TaskRowText::coverStateTone(task->coverStatus)));
            p.drawText(l.coverLine.adjusted(fm2.horizontalAdvance(coverText) + 4, 0, 0, 0),
                       Qt::AlignLeft | Qt::AlignVCenter, stateText);
        });
    } else {
        p.setPen(UiTone::tertiary(pal));
        p.drawText(
            l.coverLine, Qt::AlignLeft | Qt::AlignVCenter,
            fm2.elidedText(QStringLiteral("封面：无（同名图 / 目录唯一图）"), Qt::ElideRight, l.coverLine.width()));
    }

    // The file-count button, with the folder-relative directory.
    const QFontMetrics fmc(capFont);
    p.setFont(capFont);
    p.setPen(UiTone::accent(pal));
    const QString countText = TaskRowText::fileCountText(*task);
    p.drawText(l.fileCount, Qt::AlignLeft | Qt::AlignVCenter, countText);
    // The folder list comes from the app model, so without one the count stands alone.
    if (m_state.app) {
        if (const auto hint = TaskRowText::relativePathHint(*task, m_state.app->folders())) {
            // The path starts after the count and a gap of 4. A count 50 wide on a line of 291
            // leaves 237 for the path, and never less than 0.
            const int used = fmc.horizontalAdvance(countText) + 4;
            p.setPen(UiTone::secondary(pal));
            PrivacyPaint::paintRevealed(p, privacy, reveal, [&](bool pointed) {
                p.drawText(l.fileCount.adjusted(used, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                           fmc.elidedText(QStringLiteral("· ") + PrivacyPaint::folderPath(privacy, *hint, pointed).text,
                                          Qt::ElideMiddle, std::max(0, l.fileCount.width() - used)));
            });
        }
    }

    // Transfer line, then the hover buttons at its right end.
    p.setPen(UiTone::secondary(pal));
    QString transfer = task->sizeProgressLabel();
    // Still uses the caption font set for the file count, the one `fmc` measures, so the offsets
    // of the dot and the speed below fit the drawn text.
    p.drawText(l.transferLine, Qt::AlignLeft | Qt::AlignVCenter, transfer);
    if (const auto speed = task->speedLabel()) {
        // Leaves 8 pixels on each side of the dot: with a transfer text 100 wide and a dot of 4,
        // the dot is at 108 and the speed at 120.
        int x = fmc.horizontalAdvance(transfer) + 8;
        p.setPen(UiTone::tertiary(pal));
        p.drawText(l.transferLine.adjusted(x, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("·"));
        x += fmc.horizontalAdvance(QStringLiteral("·")) + 8;
        p.setPen(UiTone::accent(pal));
        p.drawText(l.transferLine.adjusted(x, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, *speed);
    }
    // The list is empty unless the row is hovered. The buttons come after the text, so they lie on
    // top where a long line reaches under them.
    for (const auto& [action, rect] : l.hoverButtons)
        drawActionButton(p, rect, action, pal, false);

    // The share is at most 1 and is 0 for a task without a size, so the bar needs no range check
    // here.
    drawProgress(p, l.progress, taskProgress(*task), pal);

    // The divider, inset on the leading side.
    p.fillRect(QRect(option.rect.left() + 88, option.rect.bottom(), option.rect.width() - 88, 1),
               UiTone::faint(pal, 0.08));
    p.restore();
}

} // namespace quillmer
