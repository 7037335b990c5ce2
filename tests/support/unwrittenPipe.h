#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace quillmer::test {

// A named pipe at `<dir>/<name>` that nobody writes until the test feeds it: whoever opens it to
// read waits, as for a file on a mount that stopped answering. A watchdog ends the wait after 20 s
// (the pipe then reads empty) and heldTooLong() says so: a test whose GUI thread read the pipe by
// mistake fails instead of hanging. Its end ends any wait left.
class UnwrittenPipe {
public:
    UnwrittenPipe(const QString& dir, const QString& name);
    ~UnwrittenPipe();
    UnwrittenPipe(const UnwrittenPipe&) = delete;
    UnwrittenPipe& operator=(const UnwrittenPipe&) = delete;

    const QString& path() const { return m_path; }
    // Writes `bytes` to the reader, once one has the pipe open (waiting up to 20 s for it), and
    // closes the pipe, so the reader then finds its end. False when no reader came.
    bool feed(const QByteArray& bytes);
    bool heldTooLong() const;

private:
    QString m_path;
    struct Watch {
        std::mutex lock;
        std::condition_variable changed;
        bool fed = false;
        bool ending = false;
        bool heldTooLong = false;
    };
    std::shared_ptr<Watch> m_watch = std::make_shared<Watch>();
    std::thread m_watchdog;
};

} // namespace quillmer::test
