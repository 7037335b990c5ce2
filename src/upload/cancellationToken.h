#pragma once

#include <memory>

namespace quillmer {

class CancelToken;

// A shared handle to one cancellation request: every copy sees the same flag. Work checks it at
// its own checkpoints; waitFor() sleeps until a time-out or the cancel, whichever comes first, so
// back-off sleeps end at once; and the node client's blocking exchanges watch the same request
// through cancelToken().
class CancellationToken {
public:
    CancellationToken();

    void cancel() const;
    bool isCancelled() const;
    // Throws Cancelled once the token is cancelled.
    void throwIfCancelled() const;
    // Blocks the calling thread for `seconds` or until this token (or `other`, when given) is
    // cancelled; true when one of them is.
    bool waitFor(double seconds, const CancellationToken* other = nullptr) const;
    // For blocking clients that take the underlying request.
    const CancelToken* cancelToken() const { return m_token.get(); }

private:
    std::shared_ptr<CancelToken> m_token;
};

} // namespace quillmer
