#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QUuid>

namespace quillmer {

class TaskItemView;
class TaskRowAccessible;

// What assistive technology sees of the workspace's list and gallery. The rows and cards are
// painted, and so are the parts the mouse clicks on them (the row's hover buttons exist only
// while the pointer is over the row); this gives each task an item, named after its file (masked
// in privacy mode) and described by its state, holding those parts as buttons with a press
// action that does what their click does. The item of the current row is the focus child.
class TaskListAccessible : public QAccessibleWidget {
public:
    explicit TaskListAccessible(TaskItemView* view);
    ~TaskListAccessible() override;

    // Installed by the views; answers for TaskItemView only.
    static QAccessibleInterface* factory(const QString& className, QObject* object);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    TaskItemView* view() const;

    // One item per task seen so far, kept (and registered with QAccessible) until the view goes.
    mutable QHash<QUuid, TaskRowAccessible*> m_rows;
};

} // namespace quillmer
