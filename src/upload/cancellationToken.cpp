/*
 * Wraps a shared CancelToken and adds a timed wait that ends early when this token or a second one
 * is cancelled. cancel() can be const because it changes the shared object, not the wrapper.
 */
#include "upload/cancellationToken.h"

#include "base/cancelToken.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace quillmer {

CancellationToken::CancellationToken()
    : m_token(std::make_shared<CancelToken>())
{
}

void CancellationToken::cancel() const
{
    m_token->cancel();
}

bool CancellationToken::isCancelled() const
{
    return m_token->isCancelled();
}

void CancellationToken::throwIfCancelled() const
{
    m_token->throwIfCancelled();
}

bool CancellationToken::waitFor(double seconds, const CancellationToken* other) const
{
    using Clock = std::chrono::steady_clock;
    // Negative times count as 0. The flags are checked before the time, so a wait of 0 still
    // returns true if already cancelled.
    const auto deadline = Clock::now()
        + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(seconds, 0.0)));
    const auto cancelled = [this, other] { return isCancelled() || (other && other->isCancelled()); };
    // The descriptors become readable at the cancel and stay so; without them, poll the flags.
    const int fd = m_token->waitHandle();
    const int otherFd = other ? other->m_token->waitHandle() : -1;
    while (!cancelled()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        // Every watched token needs a descriptor; otherwise the flags are checked at least every
        // 10 ms or so.
        if (fd >= 0 && (!other || otherFd >= 0)) {
            // The poll result is not needed: after a wake-up, an interruption or the 60 s limit,
            // the loop checks flags and deadline again.
            pollfd watched[2] = {{fd, POLLIN, 0}, {otherFd, POLLIN, 0}};
            ::poll(watched, other ? 2 : 1, int(std::min<long long>(left + 1, 60'000)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 10)));
        }
    }
    return true;
}

} // namespace quillmer
