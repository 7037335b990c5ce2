/*
 * Arms the time limit when a coroutine suspends and lets the first of signal, sender's end or
 * time-out resume it.
 */
#include "base/ownerBoundSignal.h"

#include <utility>

namespace quillmer {

void OwnerBoundSignal::suspend(std::coroutine_handle<> waiting)
{
    m_waiting = waiting;
    if (m_timeout)
        m_timer.start(*m_timeout);
}

void OwnerBoundSignal::wake(bool came)
{
    if (m_ended)
        return;
    m_ended = true;
    m_came = came;
    m_timer.stop();
    QObject::disconnect(m_heard);
    QObject::disconnect(m_senderGone);
    // The resumed coroutine may destroy this wait, so nothing may follow.
    if (const std::coroutine_handle<> waiting = std::exchange(m_waiting, {}))
        waiting.resume();
}

} // namespace quillmer
