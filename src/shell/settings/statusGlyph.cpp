/*
 * Draws the outcome mark afresh at every paint, deriving its shape and stroke widths from the
 * fixed square given at construction. setOk changes the outcome, the accessible name and the
 * picture together, while paintEvent only reads the two flags.
 */
#include "shell/settings/statusGlyph.h"

#include "shell/settings/settingsForm.h"
#include "ui/kit/uiTone.h"

#include <QPainter>
#include <QPainterPath>

namespace quillmer {

// m_ok starts as the opposite of the wanted outcome, so that the setOk call in the body gets past
// its equality check and sets the accessible name the first time too.
StatusGlyph::StatusGlyph(bool ok, bool filled, int size, QWidget* parent)
    : QWidget(parent)
    , m_ok(!ok)
    , m_filled(filled)
{
    setFixedSize(size, size);
    setOk(ok);
}

void StatusGlyph::setOk(bool ok)
{
    if (m_ok == ok)
        return;
    m_ok = ok;
    setAccessibleName(ok ? QStringLiteral("成功") : QStringLiteral("失败"));
    update();
}

void StatusGlyph::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tone = UiTone::color(palette(), m_ok ? UiTone::Role::green : UiTone::Role::red);
    // A filled disc carries a white mark, which must read on it.
    if (m_filled)
        tone = UiTone::underWhite(tone);
    // One pixel stays free on each side for the antialiased edge. A size of 20 gives a circle 18
    // wide and a mark stroke of 18 / 9 = 2.
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal side = circle.width();
    QPen line(m_filled ? QColor(Qt::white) : tone, std::max<qreal>(1.4, side / 9), Qt::SolidLine, Qt::RoundCap,
              Qt::RoundJoin);
    if (m_filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(tone);
        p.drawEllipse(circle);
    } else {
        p.setPen(QPen(tone, std::max<qreal>(1.2, side / 11)));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    p.setPen(line);
    const QPointF c = circle.center();
    const qreal r = side / 2;
    if (m_ok) {
        QPainterPath tick;
        tick.moveTo(c.x() - r * 0.45, c.y() + r * 0.02);
        tick.lineTo(c.x() - r * 0.12, c.y() + r * 0.34);
        tick.lineTo(c.x() + r * 0.46, c.y() - r * 0.32);
        p.drawPath(tick);
    } else {
        const qreal d = r * 0.34;
        p.drawLine(QPointF(c.x() - d, c.y() - d), QPointF(c.x() + d, c.y() + d));
        p.drawLine(QPointF(c.x() + d, c.y() - d), QPointF(c.x() - d, c.y() + d));
    }
}

} // namespace quillmer
