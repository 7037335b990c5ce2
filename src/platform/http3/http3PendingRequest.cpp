/*
 * Passes one result from the thread that completes a request to the caller blocked in wait(),
 * using a locked optional and an eventfd.
 */
#include "platform/http3/http3PendingRequest.h"

#include "base/cancelToken.h"

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace quillmer {

Http3PendingRequest::Http3PendingRequest(Http3Request request)
    : m_request(std::move(request))
    , m_ready(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_ready < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

Http3PendingRequest::~Http3PendingRequest()
{
    ::close(m_ready);
}

void Http3PendingRequest::complete(Http3Result result)
{
    {
        std::lock_guard lock(m_lock);
        // The first result wins. wait() moves from the optional but leaves it engaged, so a late
        // second call is still ignored.
        if (m_result)
            return;
        m_result = std::move(result);
    }
    const uint64_t one = 1;
    while (::write(m_ready, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

std::optional<Http3Result> Http3PendingRequest::wait(const CancelToken* cancel)
{
    for (;;) {
        {
            std::lock_guard lock(m_lock);
            // Checked before the token, so a result that is already there is returned even if the
            // caller has cancelled meanwhile.
            if (m_result)
                return std::move(m_result);
        }
        if (cancel && cancel->isCancelled()) {
            m_withdrawn = true;
            return std::nullopt;
        }
        pollfd fds[2] = {{m_ready, POLLIN, 0}, {cancel ? cancel->waitHandle() : -1, POLLIN, 0}};
        // The time-out only re-checks the flag where the token has no descriptor.
        ::poll(fds, 2, 1000);
    }
}

} // namespace quillmer
