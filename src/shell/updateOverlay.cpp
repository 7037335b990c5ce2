/*
 * Lays a translucent sheet with a centred card over the parent widget. The constructor builds
 * everything hidden, and setState changes only the bar and the text, so showing the overlay is
 * left to the caller. An event filter on the parent keeps the sheet at the parent's size.
 */
#include "shell/updateOverlay.h"

#include "ui/kit/plainText.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

namespace quillmer {

namespace {

// The card: the window's own background in a rounded rectangle.
class OverlayCard : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Window));
        // Only the rounded shape is filled, so the dimmed layer stays visible at the corners.
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

} // namespace

UpdateOverlay::UpdateOverlay(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("updateOverlay"));
    // Without a background filled in by Qt, the parent's content shows through the translucent
    // paint.
    setAttribute(Qt::WA_NoSystemBackground);
    auto* card = new OverlayCard(this);
    card->setObjectName(QStringLiteral("updateOverlayCard"));
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(12);
    m_bar = new QProgressBar(card);
    m_bar->setObjectName(QStringLiteral("updateOverlayIndicator"));
    m_bar->setFixedWidth(240);
    m_bar->setTextVisible(false);
    m_label = new QLabel(card);
    m_label->setObjectName(QStringLiteral("updateOverlayText"));
    PlainText::makePlain(*m_label);
    m_label->setAlignment(Qt::AlignCenter);
    stack->addWidget(m_bar, 0, Qt::AlignHCenter);
    stack->addWidget(m_label, 0, Qt::AlignHCenter);

    auto* outer = new QVBoxLayout(this);
    outer->addStretch();
    outer->addWidget(card, 0, Qt::AlignCenter);
    outer->addStretch();

    // The parent must not be null. The filter reports later resizes only, so the current size is
    // taken over here.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    hide();
}

void UpdateOverlay::setState(bool downloading, double progress, const QString& text)
{
    if (downloading) {
        m_bar->setRange(0, 1000);
        // Progress is clamped first, then cut to thousandths: 0.4567 gives 456, and 1.2 gives
        // 1000.
        m_bar->setValue(int(qBound(0.0, progress, 1.0) * 1000));
    } else {
        // A range of 0…0 is Qt's busy indicator.
        m_bar->setRange(0, 0);
    }
    m_label->setText(text);
    // The bar shows no text of its own, so assistive tools get the step from its accessible name.
    m_bar->setAccessibleName(text);
}

bool UpdateOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The resize is only observed; the parent still handles it.
    return QWidget::eventFilter(watched, event);
}

void UpdateOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The card is a child widget and is painted after this, so it is not dimmed.
    p.fillRect(rect(), QColor(0, 0, 0, 64));
}

} // namespace quillmer
