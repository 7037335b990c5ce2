#pragma once

#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace quillmer::test {

// The labels under `root` whose text is taller than their box (a wrapped text cut at the bottom,
// a line cut at top and bottom), each as "objectName or text: box height < needed".
inline QStringList clippedLabels(const QWidget& root)
{
    QStringList clipped;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&root) || label->text().isEmpty())
            continue;
        const QRect box = label->contentsRect();
        const int margins = label->height() - box.height();
        int needed = 0;
        if (label->wordWrap()) {
            needed = label->heightForWidth(label->width()) - margins;
        } else {
            const int lines = int(label->text().count(u'\n')) + 1;
            needed = label->fontMetrics().height() * lines;
        }
        if (box.height() < needed) {
            const QString name = label->objectName().isEmpty() ? label->text().left(20) : label->objectName();
            clipped << QStringLiteral("%1: %2 < %3").arg(name).arg(box.height()).arg(needed);
        }
    }
    return clipped;
}

} // namespace quillmer::test
