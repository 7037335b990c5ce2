// Entry point of the widget tests: a QApplication (on the platform the environment names), then
// GoogleTest.
#include "support/poolThreads.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    quillmer::test::releaseCryptoStateOfPoolThreads();
    return result;
}
