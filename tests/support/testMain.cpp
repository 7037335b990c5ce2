// Entry point of every test executable: a Qt application object (so event loops, timers and
// coroutines work), then GoogleTest. Widget tests link their own QApplication-based main.
#include "support/poolThreads.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

namespace {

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
    quillmer::test::releaseCryptoStateOfPoolThreads();
    return result;
}
