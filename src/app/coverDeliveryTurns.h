#pragma once

#include <QObject>
#include <QSet>
#include <QUuid>

namespace quillmer {

// Cover deliveries of one task take turns. A delivery reads the cover bound to the task when
// it starts and sends those bytes to the node and the control plane; one that starts while
// another of the same task is still sending (the user picks a new image while the paired one
// is on its way) waits for it, so the image bound last is the one both sides keep. GUI thread.
class CoverDeliveryTurns : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isBusy(const QUuid& taskId) const { return m_busy.contains(taskId); }
    void begin(const QUuid& taskId) { m_busy.insert(taskId); }
    // Ends the task's turn; the waiting deliveries hear it from the event loop.
    void end(const QUuid& taskId);

signals:
    void ended(const QUuid& taskId);

private:
    QSet<QUuid> m_busy;
};

} // namespace quillmer
