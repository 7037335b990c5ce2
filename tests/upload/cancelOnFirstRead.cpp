/*
 * Waits on a thread of its own for the first inotify access to a file and then cancels the token.
 * The destructor wakes that thread through an eventfd, joins it and only then closes both
 * descriptors, so the poll never runs on a closed one.
 */
#include "cancelOnFirstRead.h"

#include <QFile>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <stdexcept>

namespace quillmer::test {

CancelOnFirstRead::CancelOnFirstRead(const QString& path, CancellationToken token)
    : m_watch(::inotify_init1(IN_CLOEXEC))
    , m_stop(::eventfd(0, EFD_CLOEXEC))
{
    if (m_watch < 0 || m_stop < 0 || ::inotify_add_watch(m_watch, QFile::encodeName(path).constData(), IN_ACCESS) < 0)
        throw std::runtime_error("cannot watch the file");
    m_thread = std::thread([this, token] {
        pollfd fds[2] = {{m_watch, POLLIN, 0}, {m_stop, POLLIN, 0}};
        // A write to m_stop also ends the wait, but leaves fds[0].revents at zero, so destruction
        // without a read cancels nothing.
        if (::poll(fds, 2, 30'000) > 0 && fds[0].revents != 0) {
            token.cancel();
            m_fired = true;
        }
    });
}

CancelOnFirstRead::~CancelOnFirstRead()
{
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_stop, &one, sizeof one);
    m_thread.join();
    ::close(m_watch);
    ::close(m_stop);
}

QString sparseFile(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        throw std::runtime_error("cannot make the sparse file");
    return path;
}

} // namespace quillmer::test
