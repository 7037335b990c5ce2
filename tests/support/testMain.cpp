// Entry point of every test executable: a Qt application object (so event loops, timers and
// coroutines work), then GoogleTest. Widget tests link their own QApplication-based main.
#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <openssl/crypto.h>

namespace {

// Threads of the global pool that made TLS connections keep OpenSSL's per-thread state until
// they exit, which may be after the leak checker has looked. Free it on every one of them: one
// task per thread, each held until all have started, so no thread takes two.
void releaseCryptoStateOfPoolThreads()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->waitForDone();
    const int threads = pool->maxThreadCount();
    QSemaphore started;
    QSemaphore go;
    for (int i = 0; i < threads; ++i) {
        pool->start([&] {
            started.release();
            go.acquire();
            OPENSSL_thread_stop();
        });
    }
    started.acquire(threads);
    go.release(threads);
    pool->waitForDone();
}

// Qt's network manager ends its worker thread and returns before the C library has run that
// thread's exit handlers, which free its OpenSSL state. When the process exits in that moment
// the leak checker reports the state as lost; a short pause after the last test closes the gap.
class SettleNetworkThreads : public ::testing::Environment {
public:
    void TearDown() override { QThread::msleep(200); }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new SettleNetworkThreads);
    const int result = RUN_ALL_TESTS();
    releaseCryptoStateOfPoolThreads();
    return result;
}
