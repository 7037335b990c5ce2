#pragma once

#include <memory>

namespace quillmer {

// A cancellation flag shared by every copy of the token. Work checks it at its own checkpoints;
// cancelling also wakes every thread blocked in waitFor(), so back-off sleeps end at once.
class CancellationToken {
public:
    CancellationToken();

    void cancel() const;
    bool isCancelled() const;
    // Throws OperationCancelled once the token is cancelled.
    void throwIfCancelled() const;
    // Blocks the calling thread for `seconds` or until the token is cancelled, whichever comes
    // first; true when it was cancelled.
    bool waitFor(double seconds) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace quillmer
