// The application's palette stays mended after any change: the placeholder and link colours that
// many labels take as their tones read on the window and list backgrounds of the new palette.
#include "shell/paletteMender.h"
#include "support/darkPalette.h"
#include "ui/kit/uiTone.h"

#include <QApplication>
#include <QStyle>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

TEST(PaletteMender, PlaceholderAndLinkTonesFollowEveryPaletteChange)
{
    const QPalette desktop = QApplication::palette();
    auto* mender = new PaletteMender(*qApp);

    QPalette light = QApplication::style()->standardPalette();
    light.setColor(QPalette::PlaceholderText, QColor(0xc8, 0xc8, 0xc8));
    light.setColor(QPalette::Link, QColor(0x9c, 0xc8, 0xff));
    QPalette dark = test::darkPalette();
    dark.setColor(QPalette::PlaceholderText, QColor(0x55, 0x55, 0x58));
    dark.setColor(QPalette::Link, QColor(0x1c, 0x4a, 0x8c));
    for (const QPalette& palette : {light, dark}) {
        // Set as the desktop (or code) would, after the mender started.
        QApplication::setPalette(palette);
        const QPalette shown = QApplication::palette();
        EXPECT_EQ(shown.color(QPalette::Window), palette.color(QPalette::Window));
        for (const auto role : {QPalette::PlaceholderText, QPalette::Link}) {
            for (const auto background : {QPalette::Window, QPalette::Base})
                EXPECT_GE(UiTone::contrastRatio(shown.color(role), shown.color(background)), UiTone::minimumContrast)
                    << shown.color(role).name().toStdString() << " on " << shown.color(background).name().toStdString();
        }
    }
    delete mender;
    QApplication::setPalette(desktop);
}

} // namespace
} // namespace quillmer
