// Entry point of the widget tests: a QApplication (on the platform the environment names,
// offscreen under scripts/test), the CJK font when the machine has it, then GoogleTest.
#include "support/poolThreads.h"

#include <QApplication>
#include <QFontDatabase>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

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
#ifdef QUILLMER_END_WITHOUT_EXIT_HANDLERS
    // GStreamer's threads outlive the tests and LeakSanitizer's exit-time tracer crashes on
    // them: end here, after the results are out.
    std::fflush(nullptr);
    std::_Exit(result);
#endif
    return result;
}
