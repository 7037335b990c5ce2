/*
 * Builds small widgets for panels and keeps their colours in step with the palette. A divider's
 * line colour is fixed when it is made, so restyleDividers has to run again after a palette
 * change; it finds the lines by object name.
 */
#include "ui/kit/sheetParts.h"

#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmer::SheetParts {

QFrame* divider(QWidget* parent, Qt::Orientation orientation)
{
    auto* line = new QFrame(parent);
    // restyleDividers searches for this exact name, so the two must change together.
    line->setObjectName(QStringLiteral("sheetDivider"));
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    if (orientation == Qt::Horizontal) {
        line->setFixedHeight(1);
    } else {
        line->setFixedWidth(1);
    }
    setTextColor(line, UiTone::faint(line->palette(), 0.12));
    return line;
}

void restyleDividers(QWidget* root)
{
    for (QFrame* line : root->findChildren<QFrame*>(QStringLiteral("sheetDivider"))) {
        setTextColor(line, UiTone::faint(root->palette(), 0.12));
    }
}

QLabel* label(const QString& text, const QFont& font, QWidget* parent)
{
    auto* l = new QLabel(parent);
    // Set before the text, so that markup in it is shown literally and not parsed.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(font);
    return l;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette pal = widget->palette();
    // Setting a palette sends a change event, so an equal colour stops here.
    if (pal.color(QPalette::WindowText) == color)
        return;
    pal.setColor(QPalette::WindowText, color);
    widget->setPalette(pal);
}

QWidget* field(const QString& title, QWidget* content, QWidget* parent)
{
    auto* cell = new QWidget(parent);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    // The caption font derives from the parent's, so `parent` must not be null here.
    QLabel* caption = label(title, TypeScale::caption2(parent->font()), cell);
    caption->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(caption);
    // The cell now owns the content.
    content->setParent(cell);
    column->addWidget(content);
    return cell;
}

QPushButton* button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    // Inside a dialog, push buttons are auto default unless told otherwise.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace quillmer::SheetParts
