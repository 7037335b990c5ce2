// Entry point of every test executable: a Qt application object (so event loops, timers and
// coroutines work), then GoogleTest. Widget tests link their own QApplication-based main.
#include <QCoreApplication>
#include <QSemaphore>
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    releaseCryptoStateOfPoolThreads();
    return result;
}
