#pragma once

#include <QStyledItemDelegate>

namespace quillmer {

// Paints a row of the settings sidebar: the section's mark, its title and, under it, its
// subtitle in a smaller secondary line elided to the row's width.
class SettingsSidebarDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int subtitleRole = Qt::UserRole + 1;
    // The section's raw value, which picks the mark.
    static constexpr int symbolRole = Qt::UserRole + 2;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Draws the mark of a section ("account", "general", "upload", "sync") into `box`.
    static void paintSymbol(QPainter& p, const QRectF& box, const QString& section, const QColor& color);
};

} // namespace quillmer
