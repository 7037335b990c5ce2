#pragma once

#include "upload/cancellationToken.h"

#include <QString>

#include <atomic>
#include <thread>

namespace quillmer::test {

// Cancels a token from a thread of its own as soon as anything reads the file at `path` (an
// inotify access event), so a test can tell a reader that stops at its next block from one that
// reads on to the end.
class CancelOnFirstRead {
public:
    CancelOnFirstRead(const QString& path, CancellationToken token);
    ~CancelOnFirstRead();
    CancelOnFirstRead(const CancelOnFirstRead&) = delete;
    CancelOnFirstRead& operator=(const CancelOnFirstRead&) = delete;

    // Whether a read was seen and the token cancelled.
    bool fired() const { return m_fired.load(); }

private:
    int m_watch = -1;
    int m_stop = -1;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

// Makes a file of `size` bytes that is one hole (no disk blocks), read as zeros.
QString sparseFile(const QString& path, qint64 size);

} // namespace quillmer::test
