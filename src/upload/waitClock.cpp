#include "upload/waitClock.h"

#include "base/ownerBoundWait.h"
#include "upload/cancellationToken.h"

#include <QCoroTimer>

#include <chrono>
#include <thread>

namespace quillmer {

namespace {

class SystemWaitClock final : public WaitClock {
public:
    double monotonic() const override
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    void sleep(double seconds, const CancellationToken* token, const CancellationToken* other = nullptr) override
    {
        if (seconds <= 0)
            return;
        if (token)
            token->waitFor(seconds, other);
        else if (other)
            other->waitFor(seconds);
        else
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }

    QCoro::Task<> sleepAsync(double seconds) override
    {
        const auto ms = std::chrono::milliseconds(qint64(seconds > 0 ? seconds * 1000.0 : 0));
        co_await QCoro::sleepFor(ms);
    }

    QCoro::Task<> sleepAsync(double seconds, QObject* owner) override
    {
        if (!owner) {
            co_await sleepAsync(seconds);
            co_return;
        }
        OwnerBoundWait wait(owner, std::chrono::milliseconds(qint64(seconds > 0 ? seconds * 1000.0 : 0)));
        co_await wait;
    }
};

} // namespace

WaitClock& WaitClock::system()
{
    static SystemWaitClock clock;
    return clock;
}

} // namespace quillmer
