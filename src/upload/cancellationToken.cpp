#include "upload/cancellationToken.h"

#include "upload/operationCancelled.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quillmer {

struct CancellationToken::State {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable wake;
};

CancellationToken::CancellationToken()
    : m_state(std::make_shared<State>())
{
}

void CancellationToken::cancel() const
{
    {
        // Setting the flag under the mutex closes the gap between a waiter's test and its wait.
        std::lock_guard lock(m_state->mutex);
        m_state->cancelled = true;
    }
    m_state->wake.notify_all();
}

bool CancellationToken::isCancelled() const
{
    return m_state->cancelled.load();
}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled())
        throw OperationCancelled();
}

bool CancellationToken::waitFor(double seconds) const
{
    const auto span = std::chrono::duration<double>(seconds > 0 ? seconds : 0);
    std::unique_lock lock(m_state->mutex);
    return m_state->wake.wait_for(lock, span, [this] { return m_state->cancelled.load(); });
}

} // namespace quillmer
