/*
 * Draws the whole button itself instead of leaving it to the style: paintEvent gets the text
 * colour from ink, fills a capsule with material, then places icon and text as one centred group.
 * ink judges its colour against the fill that material returns, so a change to the alpha values
 * affects both. sizeHint and paintEvent work out the content width by the same formula and have to
 * stay in step.
 */
#include "ui/files/coverPlayButton.h"

#include "ui/kit/uiStyle.h"
#include "ui/kit/uiTone.h"

#include <QPainter>

#include <algorithm>

namespace quillmer {
namespace {

constexpr int padH = 16;
constexpr int padV = 8;
constexpr int symbolGap = 6;

} // namespace

CoverPlayButton::CoverPlayButton(const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(icon, text, parent)
{
    setAttribute(Qt::WA_Hover);
}

QColor CoverPlayButton::material(const QPalette& palette, bool hovered)
{
    QColor fill = palette.color(QPalette::Window);
    fill.setAlphaF(hovered ? 0.85f : 0.75f);
    return fill;
}

QColor CoverPlayButton::ink(const QPalette& palette)
{
    // Checked on the thinner material over the two extremes a cover can hold.
    const QColor fill = material(palette, false);
    QPalette backdrop = palette;
    // A copy of the palette carries the two backdrops to UiTone::readable as its Window and Base
    // colours. With a white window colour at 0.75, ordinary blending gives white over white and
    // about grey 191 over black.
    backdrop.setColor(QPalette::Window, UiTone::composited(fill, Qt::white));
    backdrop.setColor(QPalette::Base, UiTone::composited(fill, Qt::black));
    return UiTone::readable(palette.color(QPalette::WindowText), backdrop);
}

int CoverPlayButton::symbolEdge() const
{
    return fontMetrics().ascent();
}

QSize CoverPlayButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const int edge = icon().isNull() ? 0 : symbolEdge();
    const int content = metrics.horizontalAdvance(text()) + (edge > 0 ? edge + symbolGap : 0);
    // With text 40 wide, a font height of 15 and an ascent of 12, the icon adds 12 + 6, so the
    // hint is 58 + 32 = 90 by 15 + 16 = 31.
    return {content + 2 * padH, std::max(metrics.height(), edge) + 2 * padV};
}

void CoverPlayButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QColor inkColour = ink(pal);
    // The inset of 1 leaves room for the outer half of the 2-wide focus pen, which is centred on
    // the outline.
    const QRectF capsule = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = capsule.height() / 2;
    QColor edgeLine = inkColour;
    edgeLine.setAlphaF(0.35f);
    p.setPen(QPen(edgeLine, 1));
    p.setBrush(material(pal, underMouse() || isDown()));
    p.drawRoundedRect(capsule, radius, radius);
    if (hasFocus()) {
        p.setPen(QPen(pal.color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(capsule, radius, radius);
    }

    const QFontMetrics metrics = fontMetrics();
    const int edge = icon().isNull() ? 0 : symbolEdge();
    const int content = metrics.horizontalAdvance(text()) + (edge > 0 ? edge + symbolGap : 0);
    // Goes negative when the content is wider than the button: 100 in a width of 80 starts at -10.
    int x = (width() - content) / 2;
    if (edge > 0) {
        const QIcon symbol = UiStyle::tinted(icon(), inkColour, edge);
        symbol.paint(&p, QRect(x, (height() - edge) / 2, edge, edge));
        x += edge + symbolGap;
    }
    p.setPen(inkColour);
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, this->text());
}

void CoverPlayButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    update();
}

void CoverPlayButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    update();
}

} // namespace quillmer
