// Every text and glyph tone UiTone hands out, by name and by role, reads at 4.5:1 or more on
// the window and the list background, in a light palette, the dark palette of the screen renders
// and a dark desktop palette whose accent is a deep blue (the qt6ct kind that made links
// unreadable).
#include "support/darkPalette.h"
#include "ui/kit/uiStyle.h"
#include "ui/kit/uiTone.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace quillmer {
namespace {

struct NamedPalette {
    const char* name;
    QPalette palette;
};

std::vector<NamedPalette> palettes()
{
    QPalette deepBlue = test::darkPalette();
    deepBlue.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    deepBlue.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    deepBlue.setColor(QPalette::Highlight, QColor(0x1c, 0x4a, 0x8c));
    deepBlue.setColor(QPalette::PlaceholderText, QColor(0x70, 0x70, 0x70));
    deepBlue.setColor(QPalette::Link, QColor(0x1c, 0x4a, 0x8c));
    QPalette paleLight = QApplication::style()->standardPalette();
    paleLight.setColor(QPalette::Highlight, QColor(0x6c, 0xb4, 0xff));
    return {{"light", QApplication::style()->standardPalette()},
            {"pale accent on light", paleLight},
            {"dark", test::darkPalette()},
            {"deep blue accent on dark", deepBlue}};
}

struct NamedTone {
    const char* name;
    std::function<QColor(const QPalette&)> tone;
};

std::vector<NamedTone> tones()
{
    return {
        {"UiTone::primary", UiTone::primary},
        {"UiTone::secondary", UiTone::secondary},
        {"UiTone::tertiary", UiTone::tertiary},
        {"UiTone::accent", UiTone::accent},
        {"UiTone::green", UiTone::green},
        {"UiTone::orange", UiTone::orange},
        {"UiTone::red", UiTone::red},
        {"UiTone::destructive", UiTone::destructive},
        {"UiTone::color primary", [](const QPalette& p) { return UiTone::color(p, UiTone::Role::primary); }},
        {"UiTone::color secondary", [](const QPalette& p) { return UiTone::color(p, UiTone::Role::secondary); }},
        {"UiTone::color tertiary", [](const QPalette& p) { return UiTone::color(p, UiTone::Role::tertiary); }},
        {"UiTone::color accent", [](const QPalette& p) { return UiTone::color(p, UiTone::Role::accent); }},
        {"UiTone::color green", [](const QPalette& p) { return UiTone::color(p, UiTone::Role::green); }},
        {"UiTone::color orange", [](const QPalette& p) { return UiTone::color(p, UiTone::Role::orange); }},
        {"UiTone::color red", [](const QPalette& p) { return UiTone::color(p, UiTone::Role::red); }},
        {"mended placeholder", [](const QPalette& p) { return UiTone::mended(p).color(QPalette::PlaceholderText); }},
        {"mended link", [](const QPalette& p) { return UiTone::mended(p).color(QPalette::Link); }},
    };
}

TEST(ToneContrast, EveryToneReadsOnWindowAndBaseInLightAndDark)
{
    for (const NamedPalette& palette : palettes()) {
        for (const NamedTone& tone : tones()) {
            const QColor colour = tone.tone(palette.palette);
            for (const auto role : {QPalette::Window, QPalette::Base}) {
                const double ratio = UiTone::contrastRatio(colour, palette.palette.color(role));
                EXPECT_GE(ratio, UiTone::minimumContrast)
                    << tone.name << " on " << (role == QPalette::Window ? "window" : "base") << " in the "
                    << palette.name << " palette: " << colour.name().toStdString();
            }
        }
    }
}

TEST(ToneContrast, RatioMatchesTheWcagFigures)
{
    EXPECT_NEAR(UiTone::contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(UiTone::contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    // Alpha is composited first: half black on white is a mid grey.
    EXPECT_NEAR(UiTone::contrastRatio(QColor(0, 0, 0, 128), Qt::white), UiTone::contrastRatio(QColor(0x7f, 0x7f, 0x7f), Qt::white), 0.05);
    // A colour that already reads stays as it is.
    EXPECT_EQ(UiTone::readableOn(Qt::black, Qt::white), QColor(Qt::black));
}

TEST(ToneContrast, LabelTonesFollowTheParentsPalette)
{
    QWidget parent;
    auto* label = new QLabel(QStringLiteral("未选文件夹"), &parent);
    UiStyle::setTone(*label, UiTone::Role::tertiary);
    for (const NamedPalette& palette : palettes()) {
        parent.setPalette(palette.palette);
        const QColor shown = label->palette().color(QPalette::WindowText);
        EXPECT_EQ(shown, UiTone::tertiary(palette.palette)) << palette.name;
        EXPECT_GE(UiTone::contrastRatio(shown, palette.palette.color(QPalette::Window)), UiTone::minimumContrast)
            << palette.name;
    }
}

} // namespace
} // namespace quillmer
