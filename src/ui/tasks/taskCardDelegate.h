#pragma once

#include <QRect>
#include <QStyledItemDelegate>

namespace quillmer {

struct TaskViewState;

// Where the parts of one gallery card sit inside its grid cell.
struct TaskCardLayout {
    QRect card;
    QRect thumbnail;
    QRect statusCapsule;
    QRect name;
    QRect coverLine;
    QRect badge;
    QRect transferLine;
    QRect progress;

    // The gap around a card inside its cell (half the grid spacing).
    static constexpr int cellInset = 6;
    static int cardHeight(int cardWidth, const QFont& font);
    static TaskCardLayout of(const QRect& cell, const QFont& font);
};

// Paints a task's gallery card; the cell size comes from the view's grid.
class TaskCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TaskCardDelegate(const TaskViewState& state, QObject* parent = nullptr);

    void setCellSize(const QSize& size) { m_cell = size; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const TaskViewState& m_state;
    QSize m_cell{172, 300};
};

} // namespace quillmer
