#include "ui/kit/capsuleLabel.h"

#include "ui/kit/uiTone.h"

#include <QPainter>

namespace quillmer {

CapsuleLabel::CapsuleLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setContentsMargins(6, 1, 6, 1);
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleLabel::setFill(const std::optional<QColor>& color, double opacity)
{
    m_fill = color;
    m_fillTone.reset();
    m_opacity = opacity;
    update();
}

void CapsuleLabel::setFill(UiTone::Role tone, double opacity)
{
    m_fill.reset();
    m_fillTone = tone;
    m_opacity = opacity;
    update();
}

void CapsuleLabel::paintEvent(QPaintEvent* event)
{
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_fillTone ? UiTone::color(palette(), *m_fillTone)
                                 : m_fill.value_or(UiTone::secondary(palette()));
        fill.setAlphaF(fill.alphaF() * m_opacity);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    QLabel::paintEvent(event);
}

} // namespace quillmer
