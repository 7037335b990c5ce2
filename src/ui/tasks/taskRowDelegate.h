#pragma once

#include "ui/kit/paintedPieceCache.h"
#include "ui/kit/taskRowText.h"

#include <QList>
#include <QRect>
#include <QStyledItemDelegate>

namespace quillmer {

class PrivacySource;

struct SyncTask;
struct TaskViewState;

// Where the parts of one list row sit; painting and the view's hit tests share it.
struct TaskRowLayout {
    QRect thumbnail;
    QRect nameLine;
    QRect videoLine;
    QRect coverLine;
    QRect fileCount; // the button that opens the side panel
    QRect transferLine;
    QRect progress;
    // The hover buttons (only on the hovered row), left to right.
    QList<std::pair<TaskRowText::Action, QRect>> hoverButtons;

    static int rowHeight(const QFont& font);
    static TaskRowLayout of(const QRect& row, const QFont& font, const SyncTask& task, bool hovered);
    // The file name as the name line draws it (masked in privacy mode, elided to leave room for
    // the badge and the status), and where.
    std::pair<QString, QRect> name(const QFont& font, const SyncTask& task, const PrivacySource& privacy) const;
};

// Paints a task's list row from the task it looks up by id.
class TaskRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TaskRowDelegate(const TaskViewState& state, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const TaskViewState& m_state;
    // The thumbnails, painted once per look.
    mutable PaintedPieceCache m_pieces;
};

} // namespace quillmer
