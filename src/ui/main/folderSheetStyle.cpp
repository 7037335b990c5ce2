#include "ui/main/folderSheetStyle.h"

#include <QLabel>

#include <algorithm>

namespace quillmer::FolderSheetStyle {

namespace {

QFont sized(const QFont& base, double delta, int weight)
{
    QFont f = base;
    if (base.pointSizeF() > 0)
        f.setPointSizeF(std::max(7.0, base.pointSizeF() + delta));
    f.setWeight(QFont::Weight(weight));
    return f;
}

bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

} // namespace

QFont title2(const QFont& base)
{
    return sized(base, 4, QFont::DemiBold);
}
QFont headline(const QFont& base)
{
    return sized(base, 0.5, QFont::DemiBold);
}
QFont body(const QFont& base, int weight)
{
    return sized(base, 0, weight);
}
QFont callout(const QFont& base)
{
    return sized(base, -0.5, QFont::Normal);
}
QFont caption(const QFont& base, int weight)
{
    return sized(base, -1, weight);
}
QFont caption2(const QFont& base, int weight)
{
    return sized(base, -1.5, weight);
}

QColor accent(const QPalette& palette)
{
    return palette.color(QPalette::Highlight);
}

QColor primary(const QPalette& palette, double opacity)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(opacity);
    return c;
}

QColor secondary(const QPalette& palette)
{
    return primary(palette, 0.62);
}
QColor tertiary(const QPalette& palette)
{
    return primary(palette, 0.45);
}

QColor green(const QPalette& palette)
{
    return isDark(palette) ? QColor(0x4c, 0xd9, 0x64) : QColor(0x1e, 0x8e, 0x3e);
}

QColor orange(const QPalette& palette)
{
    return isDark(palette) ? QColor(0xff, 0xa6, 0x3d) : QColor(0xc2, 0x62, 0x00);
}

QColor red(const QPalette& palette)
{
    return isDark(palette) ? QColor(0xff, 0x6b, 0x61) : QColor(0xd0, 0x2c, 0x22);
}

QColor controlBackground(const QPalette& palette)
{
    // On a dark desktop the fields (Base) are darker than the window: the box lies a little above
    // the window instead, so a text field and a check box inside it keep their edges.
    return isDark(palette) ? palette.color(QPalette::Window).lighter(118) : palette.color(QPalette::Base);
}

void style(QLabel& label, const QFont& font, const QColor& color, bool wraps)
{
    label.setTextFormat(Qt::PlainText);
    label.setFont(font);
    QPalette p = label.palette();
    p.setColor(QPalette::WindowText, color);
    label.setPalette(p);
    label.setWordWrap(wraps);
}

} // namespace quillmer::FolderSheetStyle
