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

bool CancellationToken::waitFor(double seconds) const
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(std::max(seconds, 0.0)));
    // The descriptor becomes readable at the cancel and stays so; without one, poll the flag.
    const int fd = m_token->waitHandle();
    while (!isCancelled()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        if (fd >= 0) {
            pollfd watched{fd, POLLIN, 0};
            ::poll(&watched, 1, int(std::min<long long>(left + 1, 60'000)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 10)));
        }
    }
    return true;
}

} // namespace quillmer
