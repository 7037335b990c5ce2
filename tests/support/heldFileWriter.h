#pragma once

#include "platform/defaults.h"
#include "platform/privateFile.h"

#include <QByteArrayList>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace quillmer::test {

// A file writer for Defaults that holds every write until the test releases it, records what it
// was asked to write and then writes it for real (taking `slowness` longer, like a busy disk).
// A watchdog releases it after 30 s, so a caller that waits for the disk by mistake fails the
// test (releasedByWatchdog()) instead of hanging it.
class HeldFileWriter {
public:
    explicit HeldFileWriter(std::chrono::milliseconds slowness = {})
        : m_state(std::make_shared<State>())
    {
        m_state->slowness = slowness;
        m_watchdog = std::thread([state = m_state] {
            std::unique_lock lock(state->lock);
            if (!state->changed.wait_for(lock, std::chrono::seconds(30), [&] { return state->released; })) {
                state->released = true;
                state->releasedByWatchdog = true;
                state->changed.notify_all();
            }
        });
    }
    ~HeldFileWriter()
    {
        release();
        m_watchdog.join();
    }
    HeldFileWriter(const HeldFileWriter&) = delete;
    HeldFileWriter& operator=(const HeldFileWriter&) = delete;

    Defaults::FileWriter writer() const
    {
        return [state = m_state](const QString& path, const QByteArray& bytes, QString* error) {
            {
                std::unique_lock lock(state->lock);
                ++state->started;
                state->changed.notify_all();
                state->changed.wait(lock, [&] { return state->released; });
                state->written.append(bytes);
            }
            std::this_thread::sleep_for(state->slowness);
            return PrivateFile::write(path, bytes, error);
        };
    }

    void release()
    {
        const std::lock_guard lock(m_state->lock);
        m_state->released = true;
        m_state->changed.notify_all();
    }
    bool waitUntilStarted(int writes) const
    {
        std::unique_lock lock(m_state->lock);
        return m_state->changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_state->started >= writes; });
    }
    int started() const
    {
        const std::lock_guard lock(m_state->lock);
        return m_state->started;
    }
    QByteArrayList written() const
    {
        const std::lock_guard lock(m_state->lock);
        return m_state->written;
    }
    bool releasedByWatchdog() const
    {
        const std::lock_guard lock(m_state->lock);
        return m_state->releasedByWatchdog;
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        bool released = false;
        bool releasedByWatchdog = false;
        int started = 0;
        QByteArrayList written;
        std::chrono::milliseconds slowness{};
    };
    std::shared_ptr<State> m_state;
    std::thread m_watchdog;
};

} // namespace quillmer::test
