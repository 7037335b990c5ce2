#pragma once

#include "model/syncTargetInfo.h"

#include <QFont>
#include <QRect>
#include <QStyledItemDelegate>

namespace quillmer {

// The geometry of one target card at a width: shared by painting, the size hints and the list's
// height for a width, so what is drawn is what was measured.
struct TargetCardLayout {
    static constexpr int padding = 12;
    static constexpr int partSpacing = 8;
    static constexpr int columnSpacing = 16;
    static constexpr int rowSpacing = 4;
    // Space below every card but the last.
    static constexpr int cardSpacing = 10;

    QRect card;
    QRect icon;
    QRect name;
    QRect defaultTag; // empty when the target is not default
    QRect stateLabel;
    int labelColumnWidth = 0;
    QList<QRect> rows; // one per detail row, the full width of the grid
    QRect hint; // empty when there is no hint

    // Lays out the card for `target` in `width` with the list's font, its top at `top`.
    static TargetCardLayout compute(const SyncTargetInfo& target, const QFont& base, int left, int top, int width);
    int height() const { return card.height(); }
};

// Paints a target card (header with the chosen mark, name, default tag and state; the detail
// grid; the inbox hint) in the list's palette. Cards a click cannot choose are drawn at 0.45.
class TargetCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TargetCardDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The height a row takes in the list at a width: its card, plus the space below it unless it
    // is the last row.
    static int rowHeight(const QModelIndex& index, const QFont& base, int width);
};

} // namespace quillmer
