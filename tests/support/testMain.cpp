// Entry point of every test executable: a Qt application object (so event loops, timers and
// coroutines work), then GoogleTest. Widget tests link their own QApplication-based main.
#include "support/poolThreads.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    quillmer::test::releaseCryptoStateOfPoolThreads();
    return result;
}
