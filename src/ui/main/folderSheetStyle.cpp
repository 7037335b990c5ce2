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
