#include "ui/main/folderSheetStyle.h"

#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"

#include <QLabel>

namespace quillmer::FolderSheetStyle {

QFont title2(const QFont& base)
{
    return TypeScale::title2(base, QFont::DemiBold);
}
QFont headline(const QFont& base)
{
    return TypeScale::headline(base);
}
QFont body(const QFont& base, int weight)
{
    return TypeScale::body(base, weight);
}
QFont callout(const QFont& base)
{
    return TypeScale::callout(base);
}
QFont caption(const QFont& base, int weight)
{
    return TypeScale::caption(base, weight);
}
QFont caption2(const QFont& base, int weight)
{
    return TypeScale::caption2(base, weight);
}

QColor accent(const QPalette& palette)
{
    return UiTone::accent(palette);
}

QColor primary(const QPalette& palette, double opacity)
{
    return UiTone::faint(palette, opacity);
}

QColor secondary(const QPalette& palette)
{
    return UiTone::secondary(palette);
}
QColor tertiary(const QPalette& palette)
{
    return UiTone::tertiary(palette);
}

QColor green(const QPalette& palette)
{
    return UiTone::green(palette);
}

QColor orange(const QPalette& palette)
{
    return UiTone::orange(palette);
}

QColor red(const QPalette& palette)
{
    return UiTone::red(palette);
}

QColor controlBackground(const QPalette& palette)
{
    // On a dark desktop the fields (Base) are darker than the window: the box lies a little above
    // the window instead, so a text field and a check box inside it keep their edges.
    return UiTone::isDark(palette) ? palette.color(QPalette::Window).lighter(118) : palette.color(QPalette::Base);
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
