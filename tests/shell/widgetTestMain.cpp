// Entry point of the widget tests: a QApplication (on the platform the environment names), the CJK
// font when the machine has it, then GoogleTest.
#include "support/poolThreads.h"

#include <QApplication>
#include <QFontDatabase>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"));
    if (id >= 0) {
        QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
        font.setPointSize(10);
        QApplication::setFont(font);
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    quillmer::test::releaseCryptoStateOfPoolThreads();
    return result;
}
