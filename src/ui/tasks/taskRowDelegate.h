#pragma once

#include "ui/kit/paintedPieceCache.h"
#include "ui/kit/taskRowText.h"

#include <QList>
#include <QRect>
#include <QStyledItemDelegate>

namespace quillmer {

class PrivacyHover;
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
    // The file name as the name line draws it (masked in privacy mode unless `pointed`, elided to
    // leave room for the badge and the status), and where.
    std::pair<QString, QRect> name(const QFont& font, const SyncTask& task, const PrivacySource& privacy,
                                   bool pointed = false) const;
};

// Paints a task's list row from the task it looks up by id. In privacy mode its names and its
// directory show in place while the pointer rests on the row (as `hover` has it, keyed by the
// task's id).
class TaskRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TaskRowDelegate(const TaskViewState& state, const PrivacyHover& hover, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const TaskViewState& m_state;
    const PrivacyHover& m_hover;
    // The thumbnails, painted once per look.
    mutable PaintedPieceCache m_pieces;
};

} // namespace quillmer
