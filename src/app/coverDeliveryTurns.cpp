/*
 * Clears a task's busy mark at once and queues the signal for later.
 */
#include "app/coverDeliveryTurns.h"

namespace quillmer {

void CoverDeliveryTurns::end(const QUuid& taskId)
{
    m_busy.remove(taskId);
    QMetaObject::invokeMethod(
        this, [this, taskId] { emit ended(taskId); }, Qt::QueuedConnection);
}

} // namespace quillmer
