#pragma once

#include "base/error.h"

#include <atomic>

namespace quillmer {

// A cancellation request shared between the code that starts some blocking work and the work
// itself. The work checks isCancelled() between steps and, while it waits in poll(), also watches
// waitHandle(), a descriptor that becomes readable the moment cancel() is called, so a blocked
// wait ends at once instead of at its next time-out.
class CancelToken {
public:
    CancelToken();
    ~CancelToken();
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    void cancel();
    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    // Readable once cancelled; -1 when the descriptor could not be made (then only the flag counts).
    int waitHandle() const { return m_fd; }
    // Throws Cancelled when cancel() was called.
    void throwIfCancelled() const;

private:
    std::atomic<bool> m_cancelled{false};
    int m_fd = -1;
};

// The work stopped because its caller cancelled it. Never a network or TLS failure.
class Cancelled : public Error {
public:
    QString description() const override;
};

} // namespace quillmer
