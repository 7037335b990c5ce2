/*
 * Starts and ends a wait bound to an object. The object's destruction, the timer and, for a signal
 * wait, the signal all meet in wake(), where the first to arrive settles the result and resumes
 * the coroutine.
 */
#include "base/ownerBoundWait.h"

#include <algorithm>
#include <utility>

namespace quillmer {

// A negative duration counts as 0, so the coroutine still resumes through the timer.
OwnerBoundWait::OwnerBoundWait(QObject* owner, std::chrono::milliseconds duration)
    : m_object(owner)
    , m_timeout(std::max(duration, std::chrono::milliseconds(0)))
{
    if (owner)
        watchObject();
}

void OwnerBoundWait::watchObject()
{
    m_timer.setSingleShot(true);
    m_objectGone = QObject::connect(
        m_object.data(), &QObject::destroyed, &m_timer, [this] { wake(false); }, Qt::DirectConnection);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { wake(false); });
}

void OwnerBoundWait::suspend(std::coroutine_handle<> waiting)
{
    m_waiting = waiting;
    if (m_timeout)
        m_timer.start(*m_timeout);
}

void OwnerBoundWait::wake(bool came)
{
    if (m_ended)
        return;
    m_ended = true;
    m_came = came;
    m_timer.stop();
    QObject::disconnect(m_heard);
    QObject::disconnect(m_objectGone);
    // The handle is cleared first because the resumed coroutine may destroy this wait.
    if (const std::coroutine_handle<> waiting = std::exchange(m_waiting, {}))
        waiting.resume();
}

} // namespace quillmer
