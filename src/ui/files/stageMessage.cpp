#include "ui/files/stageMessage.h"

#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmer {
namespace {

// The large mark above the line, drawn in the secondary text colour.
class MarkView : public QWidget {
public:
    explicit MarkView(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(48, 48);
    }
    StageMessage::Mark mark = StageMessage::Mark::none;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(UiTone::secondary(palette()), 2.5);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        const QRectF box = QRectF(rect()).adjusted(6, 6, -6, -6);
        switch (mark) {
        case StageMessage::Mark::hidden: {
            // An eye with a stroke through it.
            QPainterPath eye;
            eye.moveTo(box.left(), box.center().y());
            eye.quadTo(box.center().x(), box.top() - 2, box.right(), box.center().y());
            eye.quadTo(box.center().x(), box.bottom() + 2, box.left(), box.center().y());
            p.drawPath(eye);
            p.drawEllipse(box.center(), 5, 5);
            p.drawLine(box.topLeft() + QPointF(4, 2), box.bottomRight() - QPointF(4, 2));
            break;
        }
        case StageMessage::Mark::unknownFile:
        case StageMessage::Mark::broken: {
            // A page with a folded corner, holding "?" or a cross.
            const QRectF page(box.left() + 6, box.top(), box.width() - 12, box.height());
            QPainterPath outline;
            outline.moveTo(page.topLeft());
            outline.lineTo(page.right() - 8, page.top());
            outline.lineTo(page.right(), page.top() + 8);
            outline.lineTo(page.bottomRight());
            outline.lineTo(page.bottomLeft());
            outline.closeSubpath();
            p.drawPath(outline);
            const QPointF c = page.center() + QPointF(0, 3);
            if (mark == StageMessage::Mark::unknownFile) {
                QFont f = font();
                f.setBold(true);
                f.setPixelSize(16);
                p.setFont(f);
                p.drawText(QRectF(c.x() - 10, c.y() - 11, 20, 22), Qt::AlignCenter, QStringLiteral("?"));
            } else {
                p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
                p.drawLine(c + QPointF(5, -5), c + QPointF(-5, 5));
            }
            break;
        }
        case StageMessage::Mark::none:
        case StageMessage::Mark::busy:
            break;
        }
    }
};

} // namespace

StageMessage::StageMessage(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->addStretch();
    m_symbol = new MarkView(this);
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    m_busy = new QProgressBar(this);
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedWidth(140);
    column->addWidget(m_busy, 0, Qt::AlignHCenter);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("stageMessageText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    QPalette secondary = m_text->palette();
    secondary.setColor(QPalette::WindowText, UiTone::secondary(palette()));
    m_text->setPalette(secondary);
    column->addWidget(m_text);
    m_caption = new QLabel(this);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setWordWrap(true);
    m_caption->setFont(TypeScale::caption(font()));
    QPalette tertiary = m_caption->palette();
    tertiary.setColor(QPalette::WindowText, UiTone::tertiary(palette()));
    m_caption->setPalette(tertiary);
    column->addWidget(m_caption);
    m_button = new QPushButton(this);
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    column->addStretch();
    connect(m_button, &QPushButton::clicked, this, &StageMessage::actionTriggered);
    setMessage(Mark::none, QString());
}

void StageMessage::setMessage(Mark mark, const QString& text, const QString& caption, const QString& action)
{
    m_mark = mark;
    static_cast<MarkView*>(m_symbol)->mark = mark;
    m_symbol->setVisible(mark != Mark::none && mark != Mark::busy);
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
