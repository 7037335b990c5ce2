#pragma once

#include <QLabel>
#include <QList>
#include <QRect>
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

// The part of `widget` that shows inside `root`: its rectangle in root's coordinates, cut by
// every parent's (a scroll area's viewport, a clipped pane).
inline QRect shownRect(const QWidget& widget, const QWidget& root)
{
    QRect shown(widget.mapTo(&root, QPoint(0, 0)), widget.size());
    for (const QWidget* p = widget.parentWidget(); p && p != &root; p = p->parentWidget())
        shown &= QRect(p->mapTo(&root, QPoint(0, 0)), p->size());
    return shown & root.rect();
}

// The pairs of labels under `root` whose shown parts overlap (a section squeezed under the next
// one), each as "text1 / text2".
inline QStringList overlappingLabels(const QWidget& root)
{
    QList<std::pair<const QLabel*, QRect>> shown;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&root) || label->text().isEmpty())
            continue;
        const QRect r = shownRect(*label, root);
        if (!r.isEmpty())
            shown.append({label, r});
    }
    QStringList overlaps;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            if (shown[i].second.intersects(shown[j].second))
                overlaps << shown[i].first->text().left(20) + QStringLiteral(" / ") + shown[j].first->text().left(20);
        }
    }
    return overlaps;
}

// The labels under `root` that a parent cuts at the side (a row wider than the panel it is in),
// each as "text: shown width < width". A label scrolled out of sight entirely is not counted.
inline QStringList sideCutLabels(const QWidget& root)
{
    QStringList cut;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&root) || label->text().isEmpty())
            continue;
        const QRect shown = shownRect(*label, root);
        if (!shown.isEmpty() && shown.width() < label->width())
            cut << QStringLiteral("%1: %2 < %3").arg(label->text().left(20)).arg(shown.width()).arg(label->width());
    }
    return cut;
}

// Every label under `root` that a user would see cut or covered: clipped ones, ones cut at the
// side and overlapping pairs.
inline QStringList labelFaults(const QWidget& root)
{
    return clippedLabels(root) + sideCutLabels(root) + overlappingLabels(root);
}

} // namespace quillmer::test
