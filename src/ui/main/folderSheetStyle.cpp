#include "ui/main/folderSheetStyle.h"

#include "ui/kit/uiTone.h"

#include <QLabel>

namespace quillmer::FolderSheetStyle {

QColor controlBackground(const QPalette& palette)
{
    // On a dark desktop the fields (Base) are darker than the window: the box lies a little above
    // the window instead, so a text field and a check box inside it keep their edges.
    return UiTone::isDark(palette) ? palette.color(QPalette::Window).lighter(118) : palette.color(QPalette::Base);
}

UiStyle::Tone onControl(UiTone::Role role)
{
    return [role](const QPalette& palette) {
        return UiTone::readableOn(UiTone::color(palette, role), controlBackground(palette));
    };
}

void style(QLabel& label, const QFont& font, const UiStyle::Tone& tone, bool wraps)
{
    label.setTextFormat(Qt::PlainText);
    label.setFont(font);
    if (tone)
        UiStyle::setTone(label, tone);
    label.setWordWrap(wraps);
}

} // namespace quillmer::FolderSheetStyle
