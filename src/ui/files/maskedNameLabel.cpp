#include "ui/files/maskedNameLabel.h"

#include <QTextLayout>

namespace quillmer {
namespace {

QString escapedToolTip(const QString& text)
{
    // Inside an element Qt reads the tooltip as rich text, so the escaped name shows as written.
    return QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace

MaskedNameLabel::MaskedNameLabel(int lineLimit, QWidget* parent)
    : QLabel(parent)
    , m_lineLimit(std::max(lineLimit, 1))
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, m_lineLimit > 1 ? QSizePolicy::Preferred : QSizePolicy::Fixed);
}

void MaskedNameLabel::setName(const QString& text, const QString& masked)
{
    m_text = text;
    m_masked = masked;
    refresh();
}

void MaskedNameLabel::setPrivacyMode(bool on)
{
    if (m_privacy == on)
        return;
    m_privacy = on;
    refresh();
}

QString MaskedNameLabel::shownText() const
{
    return m_privacy && !m_hovering ? m_masked : m_text;
}

QString MaskedNameLabel::fitLines(const QString& text, const QFont& font, int width, int maxLines)
{
    const QFontMetrics metrics(font);
    width = std::max(width, 1);
    if (maxLines <= 1 || text.isEmpty())
        return metrics.elidedText(text, Qt::ElideMiddle, width);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            lines.append(metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines.join(u'\n');
}

QSize MaskedNameLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int lines = m_lineLimit > 1 ? heightForWidth(std::max(width(), 1)) : metrics.height();
    return {metrics.horizontalAdvance(shownText()) + 2, lines};
}

QSize MaskedNameLabel::minimumSizeHint() const
{
    return {QFontMetrics(font()).horizontalAdvance(QStringLiteral("••••")), sizeHint().height()};
}

int MaskedNameLabel::heightForWidth(int width) const
{
    const QString fitted = fitLines(shownText(), font(), width, m_lineLimit);
    const int lines = int(fitted.count(u'\n')) + 1;
    return lines * QFontMetrics(font()).lineSpacing();
}

void MaskedNameLabel::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    m_hovering = true;
    if (m_privacy)
        refresh();
}

void MaskedNameLabel::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    m_hovering = false;
    if (m_privacy)
        refresh();
}

void MaskedNameLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void MaskedNameLabel::refresh()
{
    const QString shown = shownText();
    const QString fitted = fitLines(shown, font(), contentsRect().width(), m_lineLimit);
    if (text() != fitted) {
        setText(fitted);
        updateGeometry();
    }
    const bool elided = QString(fitted).remove(u'\n') != shown;
    // Masked, the real text is the tooltip (pointing at it is how the user asks to see it);
    // otherwise the whole of what is drawn, when it had to be cut.
    if (m_privacy)
        setToolTip(escapedToolTip(m_text));
    else
        setToolTip(elided ? escapedToolTip(shown) : QString());
    // Without a description of its own a widget passes its tooltip on to screen readers.
    setAccessibleDescription(m_privacy ? m_masked : QString());
}

} // namespace quillmer
