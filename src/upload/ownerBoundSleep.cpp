/*
 * Parks one coroutine until its timer fires or its owner is destroyed, whichever comes first.
 */
#include "upload/ownerBoundSleep.h"

#include <algorithm>
#include <utility>

namespace quillmer {

OwnerBoundSleep::OwnerBoundSleep(QObject* owner, std::chrono::milliseconds duration)
    : m_owner(owner)
    , m_duration(std::max(duration, std::chrono::milliseconds(0)))
{
    m_timer.setSingleShot(true);
}

void OwnerBoundSleep::suspend(std::coroutine_handle<> waiting)
{
    m_waiting = waiting;
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { wake(); });
    m_ownerGone = QObject::connect(
        m_owner.data(), &QObject::destroyed, &m_timer, [this] { wake(); }, Qt::DirectConnection);
    m_timer.start(m_duration);
}

void OwnerBoundSleep::wake()
{
    m_timer.stop();
    QObject::disconnect(m_ownerGone);
    // The handle is emptied before resuming, so a second wake-up finds nothing; the resumed
    // coroutine may destroy this wait, so no member may be touched afterwards.
    if (const std::coroutine_handle<> waiting = std::exchange(m_waiting, {}))
        waiting.resume();
}

} // namespace quillmer
