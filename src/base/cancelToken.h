#pragma once

#include <chrono>
#include <memory>

namespace quillmer {

// An explicit cancellation signal shared by whoever starts a piece of work and the work itself.
// Copies share one state, so a token can be handed to a pool thread and cancelled from the GUI
// thread. Besides the flag it owns a file descriptor that becomes readable once cancelled, so a
// blocking poll() wakes up at once instead of at its next time-out.
class CancelToken {
public:
    CancelToken();

    void cancel() const;
    bool isCancelled() const;

    // Readable (POLLIN) from the moment cancel() is called; never read from it.
    int pollDescriptor() const;

    // Sleeps for up to `duration`; returns false early when the token is cancelled.
    bool sleepFor(std::chrono::milliseconds duration) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace quillmer
