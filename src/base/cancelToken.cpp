#include "base/cancelToken.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace quillmer {

struct CancelToken::State {
    State()
        : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        if (fd < 0)
            throw std::runtime_error("eventfd failed");
    }
    ~State() { ::close(fd); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    std::atomic<bool> cancelled{false};
    int fd;
};

CancelToken::CancelToken()
    : m_state(std::make_shared<State>())
{
}

void CancelToken::cancel() const
{
    if (m_state->cancelled.exchange(true))
        return;
    const uint64_t one = 1;
    // The counter only has to become non-zero; a full counter is impossible after one write.
    [[maybe_unused]] const auto written = ::write(m_state->fd, &one, sizeof one);
}

bool CancelToken::isCancelled() const
{
    return m_state->cancelled.load();
}

int CancelToken::pollDescriptor() const
{
    return m_state->fd;
}

bool CancelToken::sleepFor(std::chrono::milliseconds duration) const
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + duration;
    for (;;) {
        if (isCancelled())
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return true;
        pollfd pfd{m_state->fd, POLLIN, 0};
        ::poll(&pfd, 1, int(std::min<long long>(left.count(), 60'000)));
    }
}

} // namespace quillmer
