/*
 * Builds a column of mark, busy bar, line, caption and button, and switches its parts on and off.
 * All content changes go through setMessage(), which stores the mark, passes it to MarkView, fills
 * the texts and hides the mark, bar, caption or button when the message has no use for it.
 * MarkView draws with the palette and font current at paint time. A click on the button is passed
 * on as actionTriggered(), so the owner decides what it does.
 */
#include "ui/files/stageMessage.h"

#include "ui/kit/typeScale.h"
#include "ui/kit/uiStyle.h"
#include "ui/kit/uiTone.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillmer {
namespace {

// The large mark above the line, drawn in the secondary text colour: as tall as two lines of the
// title-2 text, the glyph inside the page in that text, bold.
class MarkView : public QWidget {
public:
    explicit MarkView(QWidget* parent)
        : QWidget(parent)
    {
        // With a fixed policy the layout gives the mark exactly its sizeHint(), so the font alone
        // sets its size.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    StageMessage::Mark mark = StageMessage::Mark::none;

    QSize sizeHint() const override
    {
        // A line height of 20.3 gives 40.6, rounded up to an edge of 41.
        const int edge = int(std::ceil(2 * QFontMetricsF(glyphFont()).height()));
        return {edge, edge};
    }

protected:
    void changeEvent(QEvent* event) override
    {
        // The size hint depends on the font, so the layout has to ask for it again.
        if (event->type() == QEvent::FontChange)
            updateGeometry();
        QWidget::changeEvent(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The drawing's measures are for a 48-point mark, scaled to the mark's size.
        const qreal u = std::min(width(), height()) / 48.0;
        // u is one unit of the 48-point drawing: a 72-point mark has u = 1.5 and a pen 3.75 wide.
        QPen pen(UiTone::secondary(palette()), 2.5 * u);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        // In drawing units the box runs from 6 to 42 on both axes, which leaves room for the pen's
        // width at the edges.
        const QRectF box = QRectF(rect()).adjusted(6 * u, 6 * u, -6 * u, -6 * u);
        switch (mark) {
        case StageMessage::Mark::hidden: {
            // An eye with a stroke through it.
            QPainterPath eye;
            eye.moveTo(box.left(), box.center().y());
            // A quadratic curve reaches only halfway to its control point. From the middle at 24
            // towards 4 the lid peaks at 14, and the lower one at 34, so the pupil from 19 to 29
            // fits between them.
            eye.quadTo(box.center().x(), box.top() - 2 * u, box.right(), box.center().y());
            eye.quadTo(box.center().x(), box.bottom() + 2 * u, box.left(), box.center().y());
            p.drawPath(eye);
            p.drawEllipse(box.center(), 5 * u, 5 * u);
            p.drawLine(box.topLeft() + QPointF(4, 2) * u, box.bottomRight() - QPointF(4, 2) * u);
            break;
        }
        case StageMessage::Mark::unknownFile:
        case StageMessage::Mark::broken: {
            // A page with a folded corner, holding "?" or a cross.
            const QRectF page(box.left() + 6 * u, box.top(), box.width() - 12 * u, box.height());
            QPainterPath outline;
            outline.moveTo(page.topLeft());
            outline.lineTo(page.right() - 8 * u, page.top());
            outline.lineTo(page.right(), page.top() + 8 * u);
            outline.lineTo(page.bottomRight());
            outline.lineTo(page.bottomLeft());
            outline.closeSubpath();
            p.drawPath(outline);
            // The sign is centred 3 units below the page's middle, lower than the folded corner.
            const QPointF c = page.center() + QPointF(0, 3 * u);
            if (mark == StageMessage::Mark::unknownFile) {
                // The same font sets the mark's size, so the question mark grows together with the
                // page.
                p.setFont(glyphFont());
                p.drawText(QRectF(page.left(), c.y() - page.height() / 2, page.width(), page.height()), Qt::AlignCenter,
                           QStringLiteral("?"));
            } else {
                p.drawLine(c + QPointF(-5, -5) * u, c + QPointF(5, 5) * u);
                p.drawLine(c + QPointF(5, -5) * u, c + QPointF(-5, 5) * u);
            }
            break;
        }
        // The widget is hidden for both of these marks, so there is nothing to draw.
        case StageMessage::Mark::none:
        case StageMessage::Mark::busy:
            break;
        }
    }

private:
    QFont glyphFont() const { return TypeScale::title2(font(), QFont::Bold); }
};

} // namespace

StageMessage::StageMessage(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    // This stretch and the one after the button share the spare height, which keeps the visible
    // parts in the vertical middle.
    column->addStretch();
    m_symbol = new MarkView(this);
    m_symbol->setObjectName(QStringLiteral("stageMark"));
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    m_busy = new QProgressBar(this);
    // An empty range turns the bar into Qt's busy indicator, with no percentage.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedWidth(140);
    column->addWidget(m_busy, 0, Qt::AlignHCenter);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("stageMessageText"));
    // Text that looks like markup is shown as it is written.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    UiStyle::setTone(*m_text, UiTone::Role::secondary);
    column->addWidget(m_text);
    m_caption = new QLabel(this);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setWordWrap(true);
    m_caption->setFont(TypeScale::caption(font()));
    UiStyle::setTone(*m_caption, UiTone::Role::tertiary);
    column->addWidget(m_caption);
    m_button = new QPushButton(this);
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    column->addStretch();
    connect(m_button, &QPushButton::clicked, this, &StageMessage::actionTriggered);
    // Sets the first visibility of the parts, so a new widget shows no bar, caption or button.
    setMessage(Mark::none, QString());
}

// Each call replaces the whole message: a caption or action left out removes the previous one.
void StageMessage::setMessage(Mark mark, const QString& text, const QString& caption, const QString& action)
{
    m_mark = mark;
    // The cast holds because the constructor makes m_symbol a MarkView; the header knows it only
    // as a QWidget.
    static_cast<MarkView*>(m_symbol)->mark = mark;
    m_symbol->setVisible(mark != Mark::none && mark != Mark::busy);
    // Going from one drawn mark to another leaves the visibility unchanged, so the repaint must be
    // requested.
    m_symbol->update();
    m_busy->setVisible(mark == Mark::busy);
    m_text->setText(text);
    m_caption->setText(caption);
    m_caption->setVisible(!caption.isEmpty());
    m_button->setText(action);
    m_button->setVisible(!action.isEmpty());
}

QString StageMessage::text() const
{
    return m_text->text();
}

QString StageMessage::caption() const
{
    return m_caption->text();
}

} // namespace quillmer
