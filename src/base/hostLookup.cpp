/*
 * Resolves hosts without letting a slow lookup hold the caller past its deadline or a cancel.
 * Numeric addresses are parsed on the calling thread; names go to getaddrinfo() on a detached
 * thread. Both threads share one Lookup, whose mutex guards the result fields, and the last to let
 * go destroys it.
 */
#include "base/hostLookup.h"

#include "base/cancelToken.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace quillmer::HostLookup {

namespace {

// What the lookup thread hands over; shared so that a caller that gave up may leave first.
struct Lookup {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    int status = 0;
    addrinfo* found = nullptr;

    // Frees only a list nobody took: resolve() leaves null here when it takes the addresses over.
    ~Lookup()
    {
        if (found)
            freeaddrinfo(found);
    }
};

} // namespace

bool isIpLiteral(const QByteArray& host)
{
    // Sized for the larger IPv6 form; the parsed bytes are not used.
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.constData(), buffer) == 1 || inet_pton(AF_INET6, host.constData(), buffer) == 1;
}

Result resolve(const QByteArray& host, int port, int socketType, std::chrono::steady_clock::time_point deadline,
               const CancelToken* cancel)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = socketType;
    hints.ai_flags = AI_NUMERICSERV;
    const QByteArray service = QByteArray::number(port);
    Result result;
    if (isIpLiteral(host)) {
        // A numeric host needs no name server, so this branch consults neither deadline nor token.
        hints.ai_flags |= AI_NUMERICHOST;
        addrinfo* found = nullptr;
        result.status = ::getaddrinfo(host.constData(), service.constData(), &hints, &found);
        result.addresses.reset(found);
        result.outcome = result.status == 0 ? Outcome::resolved : Outcome::failed;
        return result;
    }
    const auto lookup = std::make_shared<Lookup>();
    // Everything is captured by value because this thread may outlive the call that started it.
    std::thread([lookup, host, service, hints] {
        addrinfo* found = nullptr;
        // Runs without the lock, so the caller can keep checking its token and deadline meanwhile.
        const int rc = ::getaddrinfo(host.constData(), service.constData(), &hints, &found);
        std::lock_guard guard(lookup->lock);
        lookup->status = rc;
        lookup->found = found;
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();

    std::unique_lock guard(lookup->lock);
    // Tested before cancel and deadline, so a finished result is still delivered when either has
    // also come due.
    while (!lookup->finished) {
        if (cancel && cancel->isCancelled()) {
            result.outcome = Outcome::cancelled;
            return result;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            result.outcome = Outcome::timedOut;
            return result;
        }
        // Short slices: the cancel token has no condition variable to wake this wait.
        lookup->done.wait_until(guard, std::min(deadline, now + std::chrono::milliseconds(20)));
    }
    result.status = lookup->status;
    result.outcome = result.status == 0 ? Outcome::resolved : Outcome::failed;
    if (result.status == 0)
        result.addresses.reset(std::exchange(lookup->found, nullptr));
    return result;
}

} // namespace quillmer::HostLookup
