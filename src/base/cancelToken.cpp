/*
 * Pairs an atomic flag with an eventfd, so code that checks between steps and code blocked in
 * poll() learn of the same cancel.
 */
#include "base/cancelToken.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace quillmer {

CancelToken::CancelToken()
    : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CancelToken::~CancelToken()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void CancelToken::cancel()
{
    // Only the first call writes; the flag is already set when a waiter wakes.
    if (m_cancelled.exchange(true, std::memory_order_acq_rel))
        return;
    if (m_fd >= 0) {
        const eventfd_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_fd, &one, sizeof one);
    }
}

void CancelToken::throwIfCancelled() const
{
    if (isCancelled())
        throw Cancelled();
}

QString Cancelled::description() const
{
    return QStringLiteral("已取消");
}

} // namespace quillmer
