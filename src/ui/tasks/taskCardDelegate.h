#pragma once

#include "ui/kit/paintedPieceCache.h"

#include <QCache>
#include <QRect>
#include <QStyledItemDelegate>

namespace quillmer {

class PrivacyHover;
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

// Paints a task's gallery card; the cell size comes from the view's grid. In privacy mode its
// names show in place while the pointer rests on the card (as `hover` has it, keyed by the task's
// id).
class TaskCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TaskCardDelegate(const TaskViewState& state, const PrivacyHover& hover, QObject* parent = nullptr);

    // A name as a card shows it: the part that fits the first line, and the rest elided in the
    // middle on the second (empty when the name fits one line).
    struct NameLines {
        QString first;
        QString second;
    };

    void setCellSize(const QSize& size) { m_cell = size; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The name in at most two lines.
    void drawName(QPainter& p, const QRect& rect, const QString& text, const QFont& font) const;

    const TaskViewState& m_state;
    const PrivacyHover& m_hover;
    QSize m_cell{172, 300};
    // The card's frame and thumbnail, painted once per look.
    mutable PaintedPieceCache m_pieces;
    mutable QCache<QString, NameLines> m_names{2000};
};

} // namespace quillmer
