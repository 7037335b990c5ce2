/*
 * Draws the pager as a row of small round buttons. setItems() rebuilds the row and then marks the
 * current dot through setCurrent(), which repaints without rebuilding. A click only emits
 * picked(); the highlight moves when setCurrent() is called.
 */
#include "ui/files/pagerDots.h"

#include "ui/kit/uiTone.h"

#include <QHBoxLayout>
#include <QPainter>

namespace quillmer {
namespace {

class Dot : public QAbstractButton {
public:
    explicit Dot(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(15, 15);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    bool current = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = UiTone::accent(palette());
        if (!current) {
            fill = UiTone::secondary(palette());
            fill.setAlphaF(0.35);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // The dot is 7 pixels wide inside a 15-pixel button, leaving a larger area to click.
        p.drawEllipse(QRectF(rect()).center(), 3.5, 3.5);
        if (hasFocus()) {
            p.setPen(QPen(UiTone::accent(palette()), 1));
            p.setBrush(Qt::NoBrush);
            // Insetting by 1.5 leaves a ring 12 pixels across, clear of the dot.
            p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
        }
    }
};

} // namespace

PagerDots::PagerDots(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
}

void PagerDots::setItems(const QStringList& fileNames, int current)
{
    // Deleting a dot also takes it out of the layout, so the new ones start from an empty row.
    qDeleteAll(m_dots);
    m_dots.clear();
    for (int i = 0; i < fileNames.size(); ++i) {
        auto* dot = new Dot(this);
        dot->setObjectName(QStringLiteral("pagerDot%1").arg(i));
        dot->setToolTip(QStringLiteral("<p>") + fileNames[i].toHtmlEscaped() + QStringLiteral("</p>"));
        dot->setAccessibleName(QStringLiteral("第 %1 个").arg(i + 1));
        // Its own description, or the tooltip would be read out in its place.
        dot->setAccessibleDescription(QStringLiteral("切换到第 %1 个文件").arg(i + 1));
        // The position is captured by value, so each dot keeps reporting its own.
        connect(dot, &QAbstractButton::clicked, this, [this, i] { emit picked(i); });
        layout()->addWidget(dot);
        m_dots.append(dot);
    }
    m_current = -1;
    setCurrent(current);
}

void PagerDots::setCurrent(int current)
{
    m_current = current;
    for (int i = 0; i < m_dots.size(); ++i) {
        // The cast holds because setItems() puts nothing but Dot objects in the list. A position
        // outside it leaves every dot dimmed.
        static_cast<Dot*>(m_dots[i])->current = i == current;
        m_dots[i]->update();
    }
}

} // namespace quillmer
