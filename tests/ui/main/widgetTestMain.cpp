// Entry point of the widget tests: a QApplication (offscreen under scripts/test), the CJK font
// when the machine has it, then GoogleTest.
#include "support/poolThreads.h"

#include <QApplication>
#include <QFontDatabase>

#include <gtest/gtest.h>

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
    quillmer::test::releaseCryptoStateOfPoolThreads();
    return result;
}
