// Entry point of the widget tests: a QApplication (offscreen under scripts/test), the CJK font
// when the machine has it, then GoogleTest.
#include <QApplication>
#include <QFontDatabase>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <openssl/crypto.h>

namespace {

// The simulator's TLS runs on the global pool; free OpenSSL's per-thread state on each of its
// threads before exit, one task per thread (see tests/support/testMain.cpp).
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
    QApplication app(argc, argv);
    const QString cjk = QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
    const int id = QFontDatabase::addApplicationFont(cjk);
    if (id >= 0) {
        QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
        font.setPointSize(10);
        QApplication::setFont(font);
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    releaseCryptoStateOfPoolThreads();
#ifdef QUILLMER_END_WITHOUT_EXIT_HANDLERS
    // GStreamer's threads outlive the tests and LeakSanitizer's exit-time tracer crashes on
    // them: end here, after the results are out.
    std::fflush(nullptr);
    std::_Exit(result);
#endif
    return result;
}
