#include "ui/kit/uiStyle.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace quillmer::UiStyle {

namespace {

QFont scaled(const QFont& base, qreal factor, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

} // namespace

QFont largeTitle(const QFont& base)
{
    return scaled(base, 2.2, QFont::DemiBold);
}
QFont title2(const QFont& base)
{
    return scaled(base, 1.5);
}
QFont headline(const QFont& base)
{
    return scaled(base, 1.0, QFont::DemiBold);
}
QFont subheadline(const QFont& base)
{
    return scaled(base, 0.95);
}
QFont callout(const QFont& base)
{
    return scaled(base, 0.95);
}
QFont caption(const QFont& base)
{
    return scaled(base, 0.9);
}
QFont caption2(const QFont& base)
{
    return scaled(base, 0.85);
}

QFont monospaceCaption(const QFont& base)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(base.pointSizeF() * 0.9);
    return font;
}

QColor secondary(const QPalette& palette)
{
    return palette.color(QPalette::PlaceholderText);
}

void setTone(QLabel& label, Tone tone)
{
    // The label's own palette is dropped first, so it follows its parent's again.
    label.setPalette(QPalette());
    switch (tone) {
    case Tone::primary:
        label.setForegroundRole(QPalette::WindowText);
        return;
    case Tone::secondary:
        label.setForegroundRole(QPalette::PlaceholderText);
        return;
    case Tone::orange:
    case Tone::red: {
        label.setForegroundRole(QPalette::WindowText);
        QPalette p = label.palette();
        p.setColor(QPalette::WindowText, tone == Tone::orange ? orange() : red());
        label.setPalette(p);
        return;
    }
    }
}

QColor orange()
{
    return QColor(0xE0, 0x7B, 0x00);
}
QColor red()
{
    return QColor(0xD9, 0x30, 0x25);
}

QIcon folderPlusIcon(const QColor& color, int edge)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(edge, edge) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal u = edge / 24.0;
        QPen pen(color, 1.5 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        QPainterPath folder;
        folder.moveTo(2 * u, 6 * u);
        folder.lineTo(2 * u, 18 * u);
        folder.quadTo(2 * u, 19.5 * u, 3.5 * u, 19.5 * u);
        folder.lineTo(12 * u, 19.5 * u);
        folder.moveTo(2 * u, 6 * u);
        folder.quadTo(2 * u, 4.5 * u, 3.5 * u, 4.5 * u);
        folder.lineTo(8.5 * u, 4.5 * u);
        folder.lineTo(10.5 * u, 7 * u);
        folder.lineTo(20.5 * u, 7 * u);
        folder.quadTo(22 * u, 7 * u, 22 * u, 8.5 * u);
        folder.lineTo(22 * u, 12 * u);
        p.drawPath(folder);
        p.drawLine(QPointF(18 * u, 14 * u), QPointF(18 * u, 22 * u));
        p.drawLine(QPointF(14 * u, 18 * u), QPointF(22 * u, 18 * u));
        icon.addPixmap(pixmap);
    }
    return icon;
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString plainToolTip(const QString& text)
{
    if (text.isEmpty())
        return {};
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace quillmer::UiStyle
