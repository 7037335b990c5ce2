#include "support/unwrittenPipe.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace quillmer::test {

namespace {

// Opens the pipe's writing end without waiting: -1 while nobody has it open to read.
int openWriter(const QByteArray& path)
{
    return ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
}

} // namespace

UnwrittenPipe::UnwrittenPipe(const QString& dir, const QString& name)
    : m_path(dir + u'/' + name)
{
    QDir().mkpath(dir);
    if (::mkfifo(QFile::encodeName(m_path).constData(), 0600) != 0)
        throw std::runtime_error("mkfifo failed");
    m_watchdog = std::thread([watch = m_watch, path = QFile::encodeName(m_path)] {
        std::unique_lock lock(watch->lock);
        if (watch->changed.wait_for(lock, std::chrono::seconds(20), [&] { return watch->fed || watch->ending; }))
            return;
        watch->heldTooLong = true;
        // A writer that comes and goes: the waiting reader opens, and reads the end.
        const int fd = openWriter(path);
        if (fd >= 0)
            ::close(fd);
    });
}

UnwrittenPipe::~UnwrittenPipe()
{
    {
        const std::lock_guard lock(m_watch->lock);
        m_watch->ending = true;
        m_watch->changed.notify_all();
    }
    m_watchdog.join();
    const int fd = openWriter(QFile::encodeName(m_path));
    if (fd >= 0)
        ::close(fd);
}

bool UnwrittenPipe::feed(const QByteArray& bytes)
{
    const QByteArray path = QFile::encodeName(m_path);
    int fd = -1;
    for (int i = 0; i < 2000 && fd < 0; ++i) {
        fd = openWriter(path);
        if (fd < 0 && errno == ENXIO)
            ::usleep(10'000);
        else if (fd < 0)
            return false;
    }
    if (fd < 0)
        return false;
    {
        const std::lock_guard lock(m_watch->lock);
        m_watch->fed = true;
        m_watch->changed.notify_all();
    }
    // A share file fits in the pipe's buffer: the write does not wait for the reader.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return written;
}

bool UnwrittenPipe::heldTooLong() const
{
    const std::lock_guard lock(m_watch->lock);
    return m_watch->heldTooLong;
}

} // namespace quillmer::test
