#include "ui/kit/elidedLabel.h"

#include "ui/kit/privacyHover.h"
#include "ui/kit/privacyPaint.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

#include <QToolTip>
#include <cmath>

namespace quillmer {

namespace {

// The key the label's one item goes by.
const QString self = QStringLiteral("label");

} // namespace

ElidedLabel::ElidedLabel(QWidget* parent)
    : QWidget(parent)
    , m_hover(new PrivacyHover(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_hover, &PrivacyHover::changed, this, qOverload<>(&QWidget::update));
}

void ElidedLabel::setContent(const QString& shown, const QString& full, bool revealOnHover)
{
    if (m_shown == shown && m_full == full && m_revealOnHover == revealOnHover)
        return;
    const bool sizeChanges = m_shown != shown;
    m_shown = shown;
    m_full = full;
    m_revealOnHover = revealOnHover;
    setAccessibleName(shown);
    if (sizeChanges)
        updateGeometry();
    update();
}

QString ElidedLabel::text() const
{
    return m_revealOnHover && m_hovering ? m_full : m_shown;
}

void ElidedLabel::setLineLimit(int lines)
{
    m_lineLimit = std::max(1, lines);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(m_lineLimit > 1);
    setSizePolicy(policy);
    updateGeometry();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elide = mode;
    update();
}

void ElidedLabel::setColor(const std::optional<QColor>& color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void ElidedLabel::setTone(UiTone::Role tone)
{
    m_tone = tone;
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment & Qt::AlignHorizontal_Mask;
    update();
}

QStringList ElidedLabel::lines(int width, bool* elided) const
{
    const QString t = text();
    *elided = false;
    if (width <= 0)
        return {};
    const QStringList out = fitLines(t, font(), width, m_lineLimit, m_elide);
    // Lines are broken at spaces, which are dropped there: what is left differs only when cut.
    const auto bare = [](QString s) { return s.remove(QRegularExpression(QStringLiteral("\\s"))); };
    *elided = bare(out.join(QString())) != bare(t);
    return out;
}

QStringList ElidedLabel::fitLines(const QString& t, const QFont& font, int width, int maxLines, Qt::TextElideMode mode)
{
    const QFontMetrics fm(font);
    width = std::max(width, 1);
    if (maxLines <= 1)
        return {fm.elidedText(t, mode, width)};
    QTextLayout layout(t, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<std::pair<int, int>> ranges;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ranges.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    QStringList out;
    for (int i = 0; i < ranges.size() && i < maxLines; ++i) {
        if (i == maxLines - 1 && ranges.size() > maxLines) {
            const QString rest = t.mid(ranges[i].first);
            out.append(fm.elidedText(rest, Qt::ElideRight, width));
        } else {
            out.append(t.mid(ranges[i].first, ranges[i].second).trimmed());
        }
    }
    return out;
}

bool ElidedLabel::isElided() const
{
    bool elided = false;
    (void)lines(width(), &elided);
    return elided;
}

QSize ElidedLabel::sizeHint() const
{
    // Rounded up: eliding measures the text exactly, and a pixel short would cut it.
    const QFontMetricsF fm(font());
    return {std::max(int(std::ceil(fm.horizontalAdvance(m_shown))) + 1, 20), int(std::ceil(fm.lineSpacing()))};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    return {20, m_lineLimit > 1 ? heightForWidth(width()) : fm.lineSpacing()};
}

int ElidedLabel::heightForWidth(int width) const
{
    const QFontMetrics fm(font());
    bool elided = false;
    const int n = std::max<int>(1, lines(width, &elided).size());
    return fm.lineSpacing() * n;
}

QString ElidedLabel::plainToolTip(const QString& text)
{
    if (text.isEmpty())
        return {};
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

bool ElidedLabel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // A masked text has its real one as tooltip: pointing at it is how the user asks to see
        // it. Otherwise the whole of what is drawn, when it had to be cut.
        if (m_shown != m_full) {
            QToolTip::showText(help->globalPos(), plainToolTip(m_full), this);
        } else if (isElided()) {
            QToolTip::showText(help->globalPos(), plainToolTip(text()), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(m_color ? *m_color : m_tone ? UiTone::color(palette(), *m_tone) : palette().color(QPalette::WindowText));
    PrivacyPaint::crossFade(p, m_revealOnHover, m_hover->reveal(self),
                            [&](bool pointed) { drawLines(p, pointed && m_revealOnHover ? m_full : m_shown); });
}

void ElidedLabel::drawLines(QPainter& p, const QString& text) const
{
    if (width() <= 0)
        return;
    const QFontMetrics fm(font());
    int y = 0;
    for (const QString& line : fitLines(text, font(), width(), m_lineLimit, m_elide)) {
        p.drawText(QRect(0, y, width(), fm.lineSpacing()), m_alignment | Qt::AlignVCenter, line);
        y += fm.lineSpacing();
    }
}

void ElidedLabel::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    m_hover->setPointed(self);
    QWidget::enterEvent(event);
}

void ElidedLabel::leaveEvent(QEvent* event)
{
    m_hovering = false;
    m_hover->setPointed(QString());
    QWidget::leaveEvent(event);
}

void ElidedLabel::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_copyable || m_shown != m_full) {
        QWidget::contextMenuEvent(event);
        return;
    }
    // Opened without a nested event loop: the label may go while the menu is open (signing out
    // removes the view), and the menu goes with it.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("复制"), this, [this] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(m_full);
    });
    menu->popup(event->globalPos());
}

} // namespace quillmer
