#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace quillmer::test {

// A named pipe at `<dir>/<name>` whose writer gives `bytes` to whoever opens it to read and then
// nothing, its end held open: a source that opens and answers for a while, then stops answering,
// as a network mount does whose server goes away. A read past `bytes` waits until release() (or
// the end of the object), and then finds the end of the file.
class StoppingPipe {
public:
    StoppingPipe(const QString& dir, const QString& name, QByteArray bytes);
    ~StoppingPipe();
    StoppingPipe(const StoppingPipe&) = delete;
    StoppingPipe& operator=(const StoppingPipe&) = delete;

    const QString& path() const { return m_path; }
    void release();

private:
    QString m_path;
    struct Writer {
        std::mutex lock;
        std::condition_variable changed;
        bool released = false;
    };
    std::shared_ptr<Writer> m_writer = std::make_shared<Writer>();
    std::thread m_thread;
};

} // namespace quillmer::test
