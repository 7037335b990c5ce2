#include "support/poolThreads.h"

#include <QSemaphore>
#include <QThreadPool>

#include <openssl/crypto.h>

namespace quillmer::test {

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

} // namespace quillmer::test
