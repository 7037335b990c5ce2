#pragma once

#include <QRect>
#include <QStyledItemDelegate>

class QListView;

namespace quillmer {

struct TaskLogEntry;

// Paints one log entry: time, origin badge, stage and code, the message wrapped to the width,
// and for a recorded HTTP call its parameters and curl line (with a "复制 curl" button), then a
// divider. Rows are as tall as their text at the view's width.
class TaskLogDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Where the parts of a row lie, relative to the row's top-left corner.
    struct Layout {
        QRect time;
        QRect badge;
        QRect stage;
        QRect code;
        QRect message;
        QRect paramsLabel;
        QRect params;
        QRect curlLabel;
        QRect curlButton;
        QRect curlBox;
        int height = 0;
    };

    explicit TaskLogDelegate(QListView* view);

    static Layout layout(const TaskLogEntry& entry, int width, const QFont& base);
    // The "复制 curl" button of the row at `index` in view coordinates; empty when it has none.
    QRect curlButtonRect(const QModelIndex& index, const QRect& rowRect) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QListView* m_view;
};

} // namespace quillmer
