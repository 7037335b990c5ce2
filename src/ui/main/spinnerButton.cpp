/*
 * Draws a button whose title gives way to a turning arc while busy; a timer moves the angle and
 * asks for a repaint, and setBusy() starts and stops it.
 */
#include "ui/main/spinnerButton.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace quillmer {

SpinnerButton::SpinnerButton(const QString& title, QWidget* parent)
    : QPushButton(title, parent)
{
    setAccessibleName(title);
    m_turn.setInterval(60);
    connect(&m_turn, &QTimer::timeout, this, [this] {
        // 30 degrees every 60 ms makes a full turn in 720 ms.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void SpinnerButton::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    if (busy)
        m_turn.start();
    else
        m_turn.stop();
    update();
}

void SpinnerButton::paintEvent(QPaintEvent* event)
{
    if (!m_busy) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, option);
    // At most 16 pixels, less in a low button: a height of 24 gives 14.
    const int edge = qMin(height() - 10, 16);
    const QRectF ring(QPointF((width() - edge) / 2.0, (height() - edge) / 2.0), QSizeF(edge, edge));
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::ButtonText), 2, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // Angles are in sixteenths of a degree and positive is counter-clockwise, so the minus sign
    // turns the arc clockwise.
    p.drawArc(ring, -m_angle * 16, 270 * 16);
}

} // namespace quillmer
