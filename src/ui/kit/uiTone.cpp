/*
 * Derives the interface colours from a palette and shifts them toward black or white until they
 * reach a minimum contrast with what they stand on. Most named tones pass through readable, which
 * applies readableOn to the palette's window and base colours in turn; readableOn measures with
 * contrastRatio and searches for the smallest sufficient shift. Translucent colours are flattened
 * before they are measured, with white as the final backing.
 */
#include "ui/kit/uiTone.h"

#include <algorithm>
#include <cmath>

namespace quillmer::UiTone {
namespace {

double channel(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c)
{
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The result is opaque and the background's own alpha is ignored, so callers flatten a possibly
// translucent background over white first.
QColor over(const QColor& foreground, const QColor& background)
{
    const double a = foreground.alphaF();
    const auto mix = [a](double f, double b) { return f * a + b * (1.0 - a); };
    return QColor::fromRgbF(float(mix(foreground.redF(), background.redF())),
                            float(mix(foreground.greenF(), background.greenF())),
                            float(mix(foreground.blueF(), background.blueF())));
}

QColor toward(const QColor& from, const QColor& to, double t)
{
    const auto mix = [t](double f, double e) { return f + (e - f) * t; };
    return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                            float(mix(from.blueF(), to.blueF())));
}

QColor fixed(const QPalette& palette, QColor light, QColor dark)
{
    return readable(isDark(palette) ? dark : light, palette);
}

} // namespace

QColor composited(const QColor& foreground, const QColor& background)
{
    return over(foreground, over(background, Qt::white));
}

// Runs from 1 for equal colours to 21 for black on white (1.05 / 0.05). For opaque colours the two
// arguments can be swapped.
double contrastRatio(const QColor& foreground, const QColor& background)
{
    const QColor bg = over(background, Qt::white);
    const double a = luminance(over(foreground, bg));
    const double b = luminance(bg);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The result is opaque even when no shift is needed, since a translucent foreground is returned as
// it looks on this background.
QColor readableOn(const QColor& foreground, const QColor& background, double minimum)
{
    const QColor bg = over(background, Qt::white);
    const QColor start = over(foreground, bg);
    if (contrastRatio(start, bg) >= minimum)
        return start;
    // Away from the background: toward white on a dark one, toward black on a light one (the
    // side with the more room; both cannot fall short of 4.5:1 at once).
    const QColor end = contrastRatio(Qt::white, bg) >= contrastRatio(Qt::black, bg) ? QColor(Qt::white) : QColor(Qt::black);
    // Bisects the share of the end colour; 20 halvings narrow it to about a millionth. The ratio
    // may first dip as the colour crosses the background's luminance, but once it passes it keeps
    // passing up to the end, so one boundary exists.
    double low = 0.0;
    double high = 1.0;
    for (int i = 0; i < 20; ++i) {
        const double mid = (low + high) / 2;
        if (contrastRatio(toward(start, end, mid), bg) >= minimum)
            high = mid;
        else
            low = mid;
    }
    // The high bound is the last share that passed, while low still fails. If even the end colour
    // misses the minimum, high stays 1 and pure black or white is returned.
    return toward(start, end, high);
}

QColor readable(const QColor& foreground, const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Window);
    const QColor base = palette.color(QPalette::Base);
    // Against the background it reads worse on first, then checked against the other.
    const bool windowWorse = contrastRatio(foreground, window) <= contrastRatio(foreground, base);
    const QColor first = readableOn(foreground, windowWorse ? window : base);
    // With window and base both light or both dark, this second shift goes the same way as the
    // first and so does not undo it.
    return readableOn(first, windowWorse ? base : window);
}

bool isDark(const QPalette& palette)
{
    // HSL lightness, the mean of the largest and smallest channel on 0..255, not the luminance
    // used for contrast.
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor primary(const QPalette& palette)
{
    return readable(palette.color(QPalette::WindowText), palette);
}

// Stays translucent and unchecked for contrast; secondary and tertiary pass it through readable.
QColor faint(const QPalette& palette, double opacity)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(float(opacity));
    return c;
}

QColor selectionFill(const QPalette& palette)
{
    // The fill is what gets shifted and the text colour stands in as the background, so the
    // highlighted text itself stays unchanged.
    return readableOn(palette.color(QPalette::Highlight), palette.color(QPalette::HighlightedText));
}

// Gives the text colour for a box filled with the same tone at this opacity. Contrast is measured
// against the tint of the tone passed in, so the fill must be painted with that tone, not with the
// returned colour.
QColor onTint(const QColor& tone, double opacity, const QPalette& palette)
{
    QColor tint = tone;
    tint.setAlphaF(float(opacity * tone.alphaF()));
    const QColor onWindow = over(tint, over(palette.color(QPalette::Window), Qt::white));
    const QColor onBase = over(tint, over(palette.color(QPalette::Base), Qt::white));
    const bool windowWorse = contrastRatio(tone, onWindow) <= contrastRatio(tone, onBase);
    // A little above the minimum: the painter blends the tint into 8-bit channels, which can take
    // a few hundredths off the ratio computed here.
    const double minimum = minimumContrast + 0.1;
    const QColor first = readableOn(tone, windowWorse ? onWindow : onBase, minimum);
    return readableOn(first, windowWorse ? onBase : onWindow, minimum);
}

QColor underWhite(const QColor& tone)
{
    return readableOn(tone, Qt::white);
}

QColor secondary(const QPalette& palette)
{
    return readable(faint(palette, 0.62), palette);
}

QColor tertiary(const QPalette& palette)
{
    // Black text at 0.45 on white flattens to a grey of about 3.4:1, so it is darkened to the
    // minimum; at secondary's 0.62 it reaches about 6.2:1 and stays.
    return readable(faint(palette, 0.45), palette);
}

QColor accent(const QPalette& palette)
{
    return readable(palette.color(QPalette::Highlight), palette);
}

QColor green(const QPalette& palette)
{
    return fixed(palette, QColor(0x1e, 0x8e, 0x3e), QColor(0x4c, 0xd9, 0x64));
}

QColor orange(const QPalette& palette)
{
    return fixed(palette, QColor(0xc2, 0x62, 0x00), QColor(0xff, 0xa6, 0x3d));
}

QColor red(const QPalette& palette)
{
    return fixed(palette, QColor(0xd0, 0x2c, 0x22), QColor(0xff, 0x6b, 0x61));
}

QColor purple(const QPalette& palette)
{
    return fixed(palette, QColor(0x8e, 0x44, 0xad), QColor(0xc3, 0x8b, 0xff));
}

QColor destructive(const QPalette& palette)
{
    return red(palette);
}

QColor color(const QPalette& palette, Role role)
{
    switch (role) {
    case Role::primary:
        return primary(palette);
    // Leaves the switch for the final return, which also serves a value outside the enum.
    case Role::secondary:
        break;
    case Role::tertiary:
        return tertiary(palette);
    case Role::accent:
        return accent(palette);
    case Role::green:
        return green(palette);
    case Role::orange:
        return orange(palette);
    case Role::red:
        return red(palette);
    }
    return secondary(palette);
}

QPalette mended(const QPalette& palette)
{
    QPalette p = palette;
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        QPalette one = palette;
        // readable looks colours up in the palette's current group, so each group is judged
        // against its own window and base. Disabled colours are left as they are.
        one.setCurrentColorGroup(group);
        p.setColor(group, QPalette::PlaceholderText, readable(one.color(QPalette::PlaceholderText), one));
        p.setColor(group, QPalette::Link, readable(one.color(QPalette::Link), one));
    }
    return p;
}

} // namespace quillmer::UiTone
