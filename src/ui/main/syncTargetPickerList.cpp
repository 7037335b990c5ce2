/*
 * Shows targets as a list of cards sized to its full content and reports the one the user chooses.
 * The chosen key lives in the list model, while the view's current index only marks where the
 * mouse or keyboard stands. User moves arrive in currentChanged(), which passes them to choose();
 * the setters store the key before moving the current index, so they emit no signal. Changes of
 * targets, width or font go through relayout(), because the card heights depend on them.
 */
#include "ui/main/syncTargetPickerList.h"

#include "ui/main/targetCardDelegate.h"
#include "ui/main/targetCardText.h"
#include "ui/main/targetListModel.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>

namespace quillmer {

SyncTargetPickerList::SyncTargetPickerList(QWidget* parent)
    : QListView(parent)
    , m_model(new TargetListModel(this))
    , m_delegate(new TargetCardDelegate(this))
{
    setObjectName(QStringLiteral("targetPicker"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    // The choice is kept in the model as a key, so Qt's own selection stays out of use.
    setSelectionMode(QAbstractItemView::NoSelection);
    // Cards differ in height, so each row has to be measured by itself.
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    // The cards draw their own boxes over the sheet's background.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Makes a parent layout ask heightForWidth() for the height at the width it really gives.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("可选目标"));
}

void SyncTargetPickerList::setTargets(const QList<SyncTargetInfo>& targets)
{
    m_model->setTargets(targets);
    const int row = m_model->rowOf(m_model->selectedKey());
    // Puts the current card back on the chosen one if it is listed. currentChanged() then finds
    // the key already chosen, so picked() is not emitted for the owner's own call.
    if (row >= 0)
        selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::NoUpdate);
    relayout();
}

const QList<SyncTargetInfo>& SyncTargetPickerList::targets() const
{
    return m_model->targets();
}

void SyncTargetPickerList::setSelectedKey(const std::optional<QString>& key)
{
    // The key must be stored before the current index moves; otherwise currentChanged() would take
    // the move for a user's choice and emit picked().
    m_model->setSelectedKey(key);
    const int row = m_model->rowOf(key);
    if (row >= 0 && currentIndex().row() != row)
        selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::NoUpdate);
}

const std::optional<QString>& SyncTargetPickerList::selectedKey() const
{
    return m_model->selectedKey();
}

QRect SyncTargetPickerList::cardRect(int row) const
{
    const QModelIndex index = m_model->index(row);
    const QRect item = visualRect(index);
    // Each row except the last includes the gap below its card, which is taken off here.
    return QRect(
        item.topLeft(),
        QSize(item.width(), item.height() - (row + 1 < m_model->rowCount() ? TargetCardLayout::cardSpacing : 0)));
}

int SyncTargetPickerList::heightForWidth(int width) const
{
    const int inner = width - 2 * frameWidth();
    int height = 2 * frameWidth();
    // The sum of all rows at the width inside the frame; an empty list is only as high as its
    // frame.
    for (int row = 0; row < m_model->rowCount(); ++row)
        height += TargetCardDelegate::rowHeight(m_model->index(row), font(), inner);
    return height;
}

QSize SyncTargetPickerList::sizeHint() const
{
    // Before the list has a width, 560 stands in so that the wrapped texts can be measured.
    const int width = this->width() > 0 ? this->width() : 560;
    return QSize(width, heightForWidth(width));
}

QSize SyncTargetPickerList::minimumSizeHint() const
{
    return QSize(240, 0);
}

void SyncTargetPickerList::choose(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // No key means the target cannot be chosen: the old choice stays and nothing is emitted.
    const std::optional<QString> key = TargetCardText::clickResult(m_model->target(index.row()));
    if (!key)
        return;
    // Stored before the signal, so a slot that reads selectedKey() sees the new choice.
    m_model->setSelectedKey(key);
    emit picked(*key);
}

void SyncTargetPickerList::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QListView::currentChanged(current, previous);
    // The current card follows the mouse press and the arrow keys; either chooses it.
    if (current.isValid() && current.data(TargetListModel::KeyRole).toString() != m_model->selectedKey())
        choose(current);
}

void SyncTargetPickerList::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // relayout() can make the parent change the list's height, which leads back here; the
    // unchanged width ends that round.
    if (viewport()->width() != m_laidOutWidth)
        relayout();
}

void SyncTargetPickerList::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    // A new font changes the card heights without changing the width, so resizeEvent() would not
    // notice it.
    if (event->type() == QEvent::FontChange)
        relayout();
}

void SyncTargetPickerList::relayout()
{
    m_laidOutWidth = viewport()->width();
    // Card heights follow the width (the hint wraps): measure again and tell the layout.
    scheduleDelayedItemsLayout();
    // Without this the parent layout would keep the list at its old height.
    updateGeometry();
}

void SyncTargetPickerList::keyPressEvent(QKeyEvent* event)
{
    // Handled before the base class, which would copy the item's display text instead of the
    // card's summary.
    if (event->matches(QKeySequence::Copy) && currentIndex().isValid()) {
        copyCard(currentIndex().row());
        return;
    }
    // Page and Home/End keys belong to the scroll area around the list.
    QListView::keyPressEvent(event);
}

void SyncTargetPickerList::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    // Opened without a nested event loop: the list may go while the menu is open (signing out
    // removes the sheet), and the menu goes with it.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The row is captured as a number because the model index is only good until the model
    // changes.
    menu->addAction(QStringLiteral("复制目标信息"), this, [this, row = index.row()] { copyCard(row); });
    menu->popup(event->globalPos());
}

void SyncTargetPickerList::copyCard(int row) const
{
    // The menu may still be open when setTargets() shortens the list, so its row is checked again
    // here.
    if (row < 0 || row >= m_model->rowCount())
        return;
    QApplication::clipboard()->setText(TargetCardText::plainSummary(m_model->target(row)));
}

} // namespace quillmer
