#pragma once

#include <QProcess>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace quillmer::test {

// A mount of quillmer-stallfs (the FUSE file system beside the executable whose every call waits
// first, as a network mount does once its server stops answering) at `<dir>/mnt`, answering at
// once until held or stalled. See stallFs.c for what it holds: read-only files, and a directory
// "rw" that takes small files of its own.
//
// Tests hold it: every call then waits until release(), so whatever asked it stays asked. A
// watchdog releases it after 20 s and heldTooLong() says so (until the next hold): a test whose
// GUI thread waited on the mount by mistake then fails instead of hanging. Benchmarks stall it instead: every call
// sleeps the given delay.
class StalledMount {
public:
    // Keeps its own files in `dir`; mounted at `<dir>/mnt`, or at `point` when given (where
    // another one may have been detached).
    explicit StalledMount(const QString& dir, int manyVideos = 0, const QString& point = {});
    ~StalledMount();
    StalledMount(const StalledMount&) = delete;
    StalledMount& operator=(const StalledMount&) = delete;

    // Why no mount could be made (no /dev/fuse, no stallfs, mounting failed); empty when mounted.
    const QString& unavailable() const { return m_unavailable; }
    const QString& point() const { return m_point; }
    QString path(const QString& relative) const { return m_point + u'/' + relative; }

    void hold();
    void release();
    void stall(int delayMs);
    bool heldTooLong() const;
    // Detaches it from its point at once, as `umount -l` does: calls under way (a hold's) stay
    // where they are, the point shows what lies beneath or is mounted there next.
    void detach();
    // How many calls named `call` ("readdir", "getattr", "open", ...) the file system got for
    // `relative` ("" for its root) so far.
    int calls(const QString& call, const QString& relative) const;

private:
    void setDelay(int ms);

    QString m_point;
    QString m_delayFile;
    QString m_logFile;
    QString m_unavailable;
    QProcess m_process;
    bool m_detached = false;
    struct Watch {
        std::mutex lock;
        std::condition_variable changed;
        bool held = false;
        bool heldTooLong = false;
        bool ending = false;
        // Bumped by every hold, so the watchdog of an earlier hold does not end a later one.
        int generation = 0;
    };
    std::shared_ptr<Watch> m_watch = std::make_shared<Watch>();
    std::thread m_watchdog;
};

// Whether a thread of this process waits in the kernel for a FUSE file system to answer (a call
// a held mount keeps).
bool threadWaitsOnFuse();

} // namespace quillmer::test
