/*
 * Provides the look of the settings forms: labels that can shorten themselves, and sections that
 * hold rows in a painted card. A label keeps its whole text apart from the one on show; after
 * elide, a change of text, width or font runs applyElision, which cuts the whole text anew. A
 * section puts rows, captions and separators into one layout inside the card, which clearRows
 * empties in one pass, while header and footer sit outside it.
 */
#include "shell/settings/settingsForm.h"

#include "ui/kit/plainText.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiStyle.h"
#include "ui/kit/uiTone.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quillmer {

namespace SettingsForm {

// The format "HH:mm:ss t" loses its zone letter and then the space left behind, so 14:05:09 prints
// as "14:05:09".
QString timeOfDay(const QTime& time, const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return locale.toString(time, format.trimmed());
}

} // namespace SettingsForm

FormLabel::FormLabel(const QString& text, const QFont& font, UiTone::Role tone, QWidget* parent)
    : QLabel(parent)
    , m_tone(tone)
{
    PlainText::makePlain(*this);
    setFullText(text);
    setFont(font);
    // Goes to UiStyle directly: m_tone already holds this tone, so the member setTone would return
    // early and leave the label without it.
    UiStyle::setTone(*this, tone);
}

void FormLabel::setTone(UiTone::Role tone)
{
    if (m_tone == tone)
        return;
    m_tone = tone;
    UiStyle::setTone(*this, tone);
}

void FormLabel::makeSelectable()
{
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setCursor(Qt::IBeamCursor);
}

// The mode is stored first because applyElision dereferences it. The size hints depend on it too,
// so the layout is told to ask again.
void FormLabel::elide(Qt::TextElideMode mode)
{
    m_elide = mode;
    setWordWrap(false);
    applyElision();
    updateGeometry();
}

void FormLabel::setFullText(const QString& text)
{
    m_full = text;
    if (m_elide)
        applyElision();
    else
        setText(text);
}

// QLabel's own minimum follows the text on show and would keep the label from shrinking; three
// ellipsis widths let a layout squeeze it.
QSize FormLabel::minimumSizeHint() const
{
    if (!m_elide)
        return QLabel::minimumSizeHint();
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, QLabel::minimumSizeHint().height());
}

// Measured on the whole text. With the cut text, a label once narrowed would ask only for its
// shortened width and would not grow back when there is room.
QSize FormLabel::sizeHint() const
{
    if (!m_elide)
        return QLabel::sizeHint();
    return QSize(fontMetrics().horizontalAdvance(m_full) + 2, QLabel::sizeHint().height());
}

void FormLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (m_elide)
        applyElision();
}

// Needs m_elide to be set, which the callers see to. A text 300 pixels wide in a 200 pixel label
// is cut and gets the tooltip; at 320 pixels it shows whole and the tooltip is cleared.
void FormLabel::applyElision()
{
    const QString shown = fontMetrics().elidedText(m_full, *m_elide, std::max(width(), 1));
    if (shown != text())
        setText(shown);
    setToolTip(shown == m_full ? QString() : PlainText::toolTip(m_full));
}

void FormLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange && m_elide)
        applyElision();
}

namespace {

// The rounded card of a section, painted from the palette so it follows a palette change.
class FormCard : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // On a dark desktop the card is a shade lighter than the window, so fields and check
        // boxes (drawn in the base colour) stand out on it; on a light one it takes the base.
        const QColor window = palette().color(QPalette::Window);
        const bool dark = window.lightness() < 128;
        p.setPen(QPen(palette().color(QPalette::Midlight), 1));
        p.setBrush(dark ? window.lighter(125) : palette().color(QPalette::Base));
        // Half a pixel inward puts the one-pixel pen on pixel centres, so the outline is sharp and
        // is not clipped at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

FormSection::FormSection(const QString& header, QWidget* parent)
    : QWidget(parent)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    auto* title = new FormLabel(header, TypeScale::caption(QApplication::font(), QFont::Medium),
                                UiTone::Role::secondary, this);
    title->setObjectName(QStringLiteral("formSectionHeader"));
    title->setContentsMargins(4, 0, 0, 0);
    stack->addWidget(title);

    m_card = new FormCard(this);
    m_card->setObjectName(QStringLiteral("formCard"));
    m_rows = new QVBoxLayout(m_card);
    m_rows->setContentsMargins(12, 10, 12, 10);
    m_rows->setSpacing(8);
    stack->addWidget(m_card);
}

// Must run before the new row is added, since an empty layout is how the first row is recognised.
// Row, row, caption ends up as four items: row, line, row, caption.
void FormSection::addSeparatorIfNeeded()
{
    if (m_rows->count() == 0)
        return;
    auto* line = new QFrame(m_card);
    line->setObjectName(QStringLiteral("formSeparator"));
    line->setFixedHeight(1);
    line->setBackgroundRole(QPalette::Midlight);
    line->setAutoFillBackground(true);
    m_rows->addWidget(line);
}

void FormSection::addRow(QWidget* row)
{
    addSeparatorIfNeeded();
    row->setParent(m_card);
    m_rows->addWidget(row);
}

// The layout is wrapped in a widget because clearRows takes away widgets only; the contents of a
// bare layout would stay on the card.
void FormSection::addRow(QLayout* row)
{
    addSeparatorIfNeeded();
    auto* holder = new QWidget(m_card);
    holder->setLayout(row);
    row->setContentsMargins(0, 0, 0, 0);
    m_rows->addWidget(holder);
}

// Change the returned label through setFullText: it elides, so a text given to setText lasts only
// until the next resize.
FormLabel* FormSection::addValueRow(const QString& label, const QString& value)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* name = new FormLabel(label, TypeScale::body(QApplication::font()), UiTone::Role::primary);
    auto* shown = new FormLabel(value, TypeScale::body(QApplication::font()), UiTone::Role::secondary);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    shown->elide(Qt::ElideMiddle);
    shown->makeSelectable();
    row->addWidget(name, 0, Qt::AlignTop);
    row->addWidget(shown, 1);
    addRow(row);
    return shown;
}

FormLabel* FormSection::addCaption(const QString& text, UiTone::Role tone)
{
    auto* caption = new FormLabel(text, TypeScale::caption(QApplication::font()), tone, m_card);
    caption->setWordWrap(true);
    // A caption belongs to the row above it: no separator, a little closer.
    m_rows->addWidget(caption);
    return caption;
}

void FormSection::setFooter(const QString& text)
{
    if (!m_footer) {
        m_footer = new FormLabel(QString(), TypeScale::caption(QApplication::font()), UiTone::Role::secondary, this);
        m_footer->setObjectName(QStringLiteral("formSectionFooter"));
        m_footer->setWordWrap(true);
        m_footer->setContentsMargins(4, 0, 4, 0);
        layout()->addWidget(m_footer);
    }
    m_footer->setFullText(text);
}

// Separators and captions go too, so the next row starts the card without a line. Labels returned
// by addValueRow and addCaption must not be used afterwards.
void FormSection::clearRows()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Gone from the card at once (searches of the children no longer find it).
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

// The pane must not have a layout yet, as this one is installed on it.
QVBoxLayout* makeFormLayout(QWidget& pane)
{
    auto* layout = new QVBoxLayout(&pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    return layout;
}

} // namespace quillmer
