#include "ui/kit/plainText.h"

#include <QLabel>
#include <QMessageBox>

namespace quillmer::PlainText {

QString toolTip(const QString& text)
{
    if (text.isEmpty())
        return {};
    // An element makes Qt take the tip as rich text, so the escaped characters show as written.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString menuText(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'&', QStringLiteral("&&"));
    return escaped;
}

void makePlain(QLabel& label)
{
    label.setTextFormat(Qt::PlainText);
}

void makePlain(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
}

} // namespace quillmer::PlainText
