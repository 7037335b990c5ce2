/*
 * Feeds a named pipe from a background thread that waits for a reader, writes the given bytes and
 * then keeps its end open until release(), so the reader blocks instead of meeting the end of the
 * file. The destructor releases before it joins, because the thread would otherwise wait for ever.
 */
#include "support/stoppingPipe.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace quillmer::test {

StoppingPipe::StoppingPipe(const QString& dir, const QString& name, QByteArray bytes)
    : m_path(dir + u'/' + name)
{
    QDir().mkpath(dir);
    if (::mkfifo(QFile::encodeName(m_path).constData(), 0600) != 0)
        throw std::runtime_error("mkfifo failed");
    m_thread = std::thread([writer = m_writer, path = QFile::encodeName(m_path), bytes = std::move(bytes)] {
        // A reader that goes early makes the write fail, not the process end.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        // Blocked for this thread only; the write then fails with EPIPE, which ends the loop
        // below.
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const auto released = [&] {
            const std::lock_guard guard(writer->lock);
            return writer->released;
        };
        // Opening without waiting fails while nobody has the pipe open to read.
        int fd = -1;
        while (fd < 0 && !released()) {
            fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                ::usleep(10'000);
        }
        if (fd < 0)
            return;
        qsizetype done = 0;
        while (done < bytes.size() && !released()) {
            pollfd ready{fd, POLLOUT, 0};
            // The 50 ms limit lets the loop notice release() while a full pipe is not being
            // drained.
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno != EAGAIN)
                break;
            // A partial write moves on by what was taken: 4096 of 10000 bytes leaves 5904 for the
            // next round. EAGAIN adds nothing and is tried again.
            done += n > 0 ? n : 0;
        }
        std::unique_lock guard(writer->lock);
        writer->changed.wait(guard, [&] { return writer->released; });
        ::close(fd);
    });
}

StoppingPipe::~StoppingPipe()
{
    release();
    m_thread.join();
}

void StoppingPipe::release()
{
    const std::lock_guard guard(m_writer->lock);
    m_writer->released = true;
    m_writer->changed.notify_all();
}

} // namespace quillmer::test
