/*
 * Recolours a widget for the black stage by overriding two palette roles.
 */
#include "ui/files/stageLook.h"

#include <QPalette>
#include <QWidget>

namespace quillmer::StageLook {

QColor textColor()
{
    // 0.7 of 255 is 178.5, cut to 178.
    return QColor(255, 255, 255, 178);
}

void dress(QWidget& widget)
{
    QPalette p = widget.palette();
    // A group left out would keep its previous colours, for instance while the window is inactive.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, Qt::black);
        p.setColor(group, QPalette::WindowText, textColor());
    }
    widget.setPalette(p);
}

} // namespace quillmer::StageLook
