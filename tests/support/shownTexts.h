#pragma once

// What a window shows a user, a screen reader or a screen recording, as texts: each visible
// widget's own texts (label, button and field texts as drawn, window title, accessible name and
// description), the items of every item view (display and accessible roles), the accessible tree
// below the window and every text painted when the window is drawn (painted lists and cards
// included). Apart from those, what it shows only where the pointer rests: the tooltips (each
// widget's own, the one it gives when the pointer rests on its middle, those of view items).
// Privacy tests look for a file's name in the first and find the real names in the second. For
// widget tests only (QtWidgets).

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointer>
#include <QStringList>
#include <QToolTip>
#include <QWidget>

#include <climits>

namespace quillmer::test {

namespace shownTextsDetail {

inline void addAccessible(QAccessibleInterface* node, QStringList& out, int depth)
{
    if (!node || !node->isValid() || depth > 16)
        return;
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help})
        out << node->text(t);
    for (int i = 0; i < node->childCount(); ++i)
        addAccessible(node->child(i), out, depth + 1);
}

inline void addItems(const QAbstractItemModel& model, const QModelIndex& parent, QStringList& out, int depth,
                     bool pointed)
{
    if (depth > 8)
        return;
    const QList<int> resting{int(Qt::DisplayRole), int(Qt::AccessibleTextRole), int(Qt::AccessibleDescriptionRole),
                             int(Qt::StatusTipRole)};
    for (int row = 0; row < model.rowCount(parent); ++row) {
        for (int column = 0; column < model.columnCount(parent); ++column) {
            const QModelIndex index = model.index(row, column, parent);
            for (int role : pointed ? QList<int>{int(Qt::ToolTipRole)} : resting) {
                const QVariant value = index.data(role);
                if (value.canConvert<QString>())
                    out << value.toString();
            }
            if (column == 0)
                addItems(model, index, out, depth + 1, pointed);
        }
    }
}

// A paint device that keeps the texts drawn on it and nothing else.
class TextRecorder : public QPaintDevice {
public:
    explicit TextRecorder(QSize size)
        : m_size(size.expandedTo(QSize(1, 1)))
    {
    }
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const QStringList& texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine {
    public:
        Engine()
            : QPaintEngine(QPaintEngine::AllFeatures)
        {
        }
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        // Shapes draw nothing (the defaults turn each into another, in a circle).
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
        void drawRects(const QRectF*, int) override {}
        void drawRects(const QRect*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawLines(const QLine*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawEllipse(const QRect&) override {}
        void drawPoints(const QPointF*, int) override {}
        void drawPoints(const QPoint*, int) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
        Type type() const override { return QPaintEngine::User; }
        QStringList texts;
    };
    QSize m_size;
    mutable Engine m_engine;
};

inline QStringList paintedTexts(QWidget& window)
{
    TextRecorder recorder(window.size());
    window.render(&recorder);
    return recorder.texts();
}

} // namespace shownTextsDetail

// The texts of `window`: those shown without pointing at anything, or (`pointed`) only the
// tooltips.
inline QStringList collectedTexts(QWidget& window, bool pointed)
{
    QStringList out;
    // Asking for a tooltip may replace (delete) the tooltip label an earlier walk made.
    QList<QPointer<QWidget>> widgets{&window};
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if (!child->inherits("QTipLabel"))
            widgets.append(child);
    }
    for (const QPointer<QWidget>& w : widgets) {
        if (!w || (w != &window && !w->isVisibleTo(&window)))
            continue;
        if (auto* view = qobject_cast<QAbstractItemView*>(w.data()); view && view->model())
            shownTextsDetail::addItems(*view->model(), view->rootIndex(), out, 0, pointed);
        if (!pointed) {
            out << w->windowTitle() << w->accessibleName() << w->accessibleDescription() << w->statusTip();
            if (auto* label = qobject_cast<QLabel*>(w.data()))
                out << label->text();
            if (auto* button = qobject_cast<QAbstractButton*>(w.data()))
                out << button->text();
            if (auto* field = qobject_cast<QLineEdit*>(w.data()))
                out << field->displayText() << field->placeholderText();
            continue;
        }
        out << w->toolTip();
        // Tooltips made when asked: ask as the resting pointer would, in the middle. A tooltip
        // being hidden stays visible a moment; it is hidden at once so that it is not taken for
        // this widget's.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->inherits("QTipLabel"))
                top->hide();
        }
        const QPoint middle = w->rect().center();
        QHelpEvent help(QEvent::ToolTip, middle, w->mapToGlobal(middle));
        QApplication::sendEvent(w.data(), &help);
        if (QToolTip::isVisible())
            out << QToolTip::text();
        QToolTip::hideText();
    }
    if (!pointed) {
        shownTextsDetail::addAccessible(QAccessible::queryAccessibleInterface(&window), out, 0);
        out << shownTextsDetail::paintedTexts(window);
    }
    out.removeAll(QString());
    return out;
}

inline QStringList shownTexts(QWidget& window)
{
    return collectedTexts(window, false);
}

inline QStringList toolTips(QWidget& window)
{
    return collectedTexts(window, true);
}

// The texts painted when `widget` is drawn, in the order drawn (painted rows and cards included).
inline QStringList paintedTexts(QWidget& widget)
{
    return shownTextsDetail::paintedTexts(widget);
}

// What a screen reader gets of `widget`: its accessible tree's names, descriptions and values.
inline QStringList accessibleTexts(QWidget& widget)
{
    QStringList out;
    shownTextsDetail::addAccessible(QAccessible::queryAccessibleInterface(&widget), out, 0);
    out.removeAll(QString());
    return out;
}

// The texts of `window` shown without pointing at anything that contain any of `secrets`.
inline QStringList textsHolding(QWidget& window, const QStringList& secrets)
{
    QStringList found;
    for (const QString& text : shownTexts(window)) {
        for (const QString& secret : secrets) {
            if (text.contains(secret, Qt::CaseInsensitive)) {
                found << text;
                break;
            }
        }
    }
    return found;
}

// The tooltips of `window` that contain `secret`.
inline QStringList toolTipsHolding(QWidget& window, const QString& secret)
{
    QStringList found;
    for (const QString& text : toolTips(window)) {
        if (text.contains(secret, Qt::CaseInsensitive))
            found << text;
    }
    return found;
}

} // namespace quillmer::test
