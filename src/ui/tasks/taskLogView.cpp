/*
 * Shows the log rows and turns clicks, keys and menu choices into copyRequested(). It never writes
 * to the clipboard itself; the signal's flag tells the receiver whether the painted button was
 * used. That button is no widget, so clicks and tooltips are tested against the rectangle the
 * delegate computes.
 */
#include "ui/tasks/taskLogView.h"

#include "ui/kit/elidedLabel.h"
#include "ui/tasks/taskLogDelegate.h"
#include "ui/tasks/taskLogModel.h"
#include "ui/tasks/taskLogText.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QToolTip>

namespace quillmer {

TaskLogView::TaskLogView(TaskLogModel& model, QWidget* parent)
    : QListView(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("taskLogList"));
    setAccessibleName(QStringLiteral("详细任务日志"));
    setModel(&model);
    m_delegate = new TaskLogDelegate(this);
    setItemDelegate(m_delegate);
    setUniformItemSizes(false);
    // Wrapped text changes its height with the width, so the rows must be laid out again on every
    // resize.
    setResizeMode(QListView::Adjust);
    // Rows can be taller than the viewport; scrolling by whole rows would make their lower part
    // hard to reach.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
}

// The row must exist, as it is not checked. The actions hold copies of the texts, because the
// entries may be replaced while the menu is open and a reference into the model would then dangle.
QMenu* TaskLogView::buildContextMenu(int row, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const TaskLogEntry& entry = m_model.entry(row);
    const QString line = TaskLogText::plainLine(entry);
    menu->addAction(QStringLiteral("复制本行"), this, [this, line] { emit copyRequested(line, false); });
    if (entry.curl && !entry.curl->isEmpty()) {
        const QString curl = *entry.curl;
        menu->addAction(QStringLiteral("复制 curl"), this, [this, curl] { emit copyRequested(curl, false); });
    }
    if (entry.params && !entry.params->isEmpty()) {
        const QString params = *entry.params;
        menu->addAction(QStringLiteral("复制参数"), this, [this, params] { emit copyRequested(params, false); });
    }
    return menu;
}

// The pointer, visualRect() and the button's rectangle are all in viewport coordinates. The base
// class gets each release as well, so its own handling goes on.
void TaskLogView::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid()) {
        const QRect button = m_delegate->curlButtonRect(index, visualRect(index));
        if (button.contains(event->position().toPoint())) {
            const TaskLogEntry& entry = m_model.entry(index.row());
            if (entry.curl)
                emit copyRequested(*entry.curl, true);
        }
    }
    QListView::mouseReleaseEvent(event);
}

void TaskLogView::contextMenuEvent(QContextMenuEvent* event)
{
    // From the keyboard there is no meaningful pointer position, so the current row is used and
    // the menu opens at that row's corner.
    QModelIndex index = event->reason() == QContextMenuEvent::Keyboard ? currentIndex() : indexAt(event->pos());
    if (!index.isValid())
        return;
    // Marks the row the menu belongs to, also when another one was current.
    setCurrentIndex(index);
    QMenu* menu = buildContextMenu(index.row(), this);
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard
        ? viewport()->mapToGlobal(visualRect(index).topLeft())
        : event->globalPos();
    // Opened without a nested event loop: the view may go while the menu is open (signing out
    // removes it), and the menu goes with it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}

void TaskLogView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy) && currentIndex().isValid()) {
        emit copyRequested(TaskLogText::plainLine(m_model.entry(currentIndex().row())), false);
        // Returning here keeps the base class from running its own copy as well. Without a current
        // row the key goes on to it.
        return;
    }
    QListView::keyPressEvent(event);
}

bool TaskLogView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid() && m_delegate->curlButtonRect(index, visualRect(index)).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), QStringLiteral("复制 curl 到剪贴板"), viewport());
        } else {
            // Hides a tip left from the button once the pointer rests elsewhere. Either way the
            // event counts as handled.
            QToolTip::hideText();
        }
        return true;
    }
    return QListView::viewportEvent(event);
}

} // namespace quillmer
