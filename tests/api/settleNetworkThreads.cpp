// Qt's network manager ends its worker thread and returns before the C library has run that
// thread's exit handlers, which free its OpenSSL state. When the process exits in that moment
// the leak checker reports the state as lost; a short pause after the last test closes the gap.
#include <QThread>

#include <gtest/gtest.h>

namespace {

class SettleNetworkThreads : public ::testing::Environment {
public:
    void TearDown() override { QThread::msleep(200); }
};

[[maybe_unused]] ::testing::Environment* const settle =
    ::testing::AddGlobalTestEnvironment(new SettleNetworkThreads);

} // namespace
