/*
 * Colours labels and icons and wraps plain texts for display. A label's tone lives in a follower
 * object that is the label's child and event filter: setting a tone creates the follower or hands
 * the new tone to the existing one, and palette events make it compute the colour again. The icon
 * functions keep no state and build one pixmap each for ratios 1 and 2.
 */
#include "ui/kit/uiStyle.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <utility>

namespace quillmer::UiStyle {

namespace {

// Keeps a label's tone on its parent's palette: a palette the parent hands down (a dark
// desktop, a sheet's own palette) sets the label's colour again.
class ToneFollower : public QObject {
public:
    ToneFollower(QLabel& label, Tone tone)
        : QObject(&label)
        , m_tone(std::move(tone))
    {
        setObjectName(QStringLiteral("toneFollower"));
        label.installEventFilter(this);
        apply(label);
    }
    void setTone(QLabel& label, Tone tone)
    {
        m_tone = std::move(tone);
        apply(label);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
            && !m_applying)
            apply(*static_cast<QLabel*>(watched));
        // The event is only observed; the label must still get it to repaint itself.
        return false;
    }

private:
    void apply(QLabel& label)
    {
        // The tone is computed from the parent's palette because the label's own WindowText
        // already holds the last result, and fading that again would drift further each time.
        const QPalette source = label.parentWidget() ? label.parentWidget()->palette() : QApplication::palette();
        const QColor colour = m_tone(source);
        if (label.palette().color(QPalette::WindowText) == colour
            && label.palette().isBrushSet(QPalette::Active, QPalette::WindowText))
            return;
        // setPalette sends the label a PaletteChange at once, which comes back through
        // eventFilter; the flag stops that nested event from starting another apply.
        m_applying = true;
        QPalette p = label.palette();
        // The Disabled group is left alone, so a disabled label keeps its palette's disabled
        // colour.
        for (const auto group : {QPalette::Active, QPalette::Inactive})
            p.setColor(group, QPalette::WindowText, colour);
        label.setPalette(p);
        m_applying = false;
    }

    Tone m_tone;
    bool m_applying = false;
};

} // namespace

void setTone(QLabel& label, UiTone::Role tone)
{
    setTone(label, [tone](const QPalette& palette) { return UiTone::color(palette, tone); });
}

void setTone(QLabel& label, Tone tone)
{
    label.setForegroundRole(QPalette::WindowText);
    // A label has at most one follower, found by its object name; the cast below relies on no
    // other direct child using that name.
    if (QObject* follower = label.findChild<QObject*>(QStringLiteral("toneFollower"), Qt::FindDirectChildrenOnly)) {
        static_cast<ToneFollower*>(follower)->setTone(label, std::move(tone));
        return;
    }
    new ToneFollower(label, std::move(tone));
}

QIcon tinted(const QIcon& icon, const QColor& color, int edge)
{
    QIcon result;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap = icon.pixmap(QSize(edge, edge), ratio);
        if (pixmap.isNull())
            continue;
        QPainter p(&pixmap);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // SourceIn keeps the icon's alpha and replaces its colour. The size is in device pixels
        // but the painter counts logical ones, so at ratio 2 the rectangle overshoots and is
        // clipped.
        p.fillRect(QRect(QPoint(0, 0), pixmap.size()), color);
        p.end();
        result.addPixmap(pixmap);
    }
    return result;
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
        // Coordinates are on a 24-unit grid scaled to the edge: at 16 points a unit is 0.67 and
        // the 1.5-unit pen is 1 point wide.
        const qreal u = edge / 24.0;
        QPen pen(color, 1.5 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        // Two strokes start at the left side, one running down and along the bottom to x 12, the
        // other over the tab and down the right to y 12. The open corner leaves room for the plus
        // centred at (18, 18).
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
    // The paragraph tag makes Qt take the text as rich, escaping makes markup show literally
    // ("a<b" becomes "a&lt;b"), and pre-wrap keeps line breaks and runs of spaces.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace quillmer::UiStyle
