/*
 * A framed box with a checkbox for the series option and a title field that shows only while it is
 * ticked. Ticking or editing emits changed(), and the owner reads the state back through
 * isDramaSeries() and title(). Privacy masking runs alongside: maskTitle() works out the field's
 * look afresh from the privacy source, the text, and the hover and focus flags that eventFilter()
 * records, so each of these inputs ends in a call to it.
 */
#include "ui/main/dramaSeriesBox.h"

#include "ui/kit/privacyPaint.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"
#include "ui/main/folderSheetStyle.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace quillmer {

namespace Style = FolderSheetStyle;

DramaSeriesBox::DramaSeriesBox(Form form, const PrivacySource& privacy, QWidget* parent)
    : QFrame(parent)
    , m_toggle(new QCheckBox(QStringLiteral("短剧合集目录"), this))
    , m_title(new QLineEdit(this))
    , m_privacy(privacy)
{
    setObjectName(QStringLiteral("dramaSeriesBox"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    m_toggle->setObjectName(QStringLiteral("dramaSeriesToggle"));
    m_toggle->setFont(TypeScale::body(font(), QFont::Medium));
    if (form == Form::explained) {
        auto* label = new QVBoxLayout;
        label->setSpacing(2);
        label->addWidget(m_toggle);
        auto* explanation = new QLabel(
            QStringLiteral("勾选后，本目录上传的片子会自动进短剧管理（按子目录名或下方合集标题挂集）"), this);
        Style::style(*explanation, TypeScale::caption(font()), Style::onControl(UiTone::Role::secondary), true);
        // Lined up with the switch's text.
        explanation->setIndent(m_toggle->sizeHint().height() + 2);
        label->addWidget(explanation);
        layout->addLayout(label);
    } else {
        layout->addWidget(m_toggle);
    }

    m_title->setObjectName(QStringLiteral("dramaSeriesTitle"));
    m_title->setPlaceholderText(form == Form::explained ? QStringLiteral("合集标题（可选，默认用本地文件夹名）")
                                                        : QStringLiteral("合集标题（可选）"));
    m_title->setClearButtonEnabled(true);
    layout->addWidget(m_title);
    if (form == Form::explained) {
        m_convention = new QLabel(
            QStringLiteral("目录约定：`剧名/1.mp4`；或本夹直接放 `1.mp4`…`N.mp4`（用合集标题）。"), this);
        // Read on the box's own fill, which on a dark desktop is lighter than the window.
        Style::style(*m_convention, TypeScale::caption2(font()), Style::onControl(UiTone::Role::tertiary), true);
        layout->addWidget(m_convention);
    }
    // toggled fires only on a change, so the unticked starting state has to be applied by hand.
    showTitleRow();

    // The rows are switched before changed() goes out, so a listener finds the box already in its
    // new shape.
    connect(m_toggle, &QCheckBox::toggled, this, [this] {
        showTitleRow();
        emit changed();
    });
    // textChanged also fires for setTitle(), so a title set from code is reported and masked like
    // a typed one.
    connect(m_title, &QLineEdit::textChanged, this, &DramaSeriesBox::changed);
    connect(m_title, &QLineEdit::textChanged, this, &DramaSeriesBox::maskTitle);
    // Hover and focus events go to the field, not to this box, so the box watches them through a
    // filter.
    m_title->installEventFilter(this);
    connect(&privacy, &PrivacySource::changed, this, &DramaSeriesBox::maskTitle);
    maskTitle();
}

bool DramaSeriesBox::isDramaSeries() const
{
    return m_toggle->isChecked();
}

void DramaSeriesBox::setDramaSeries(bool on)
{
    m_toggle->setChecked(on);
}

// Returns the real text even while the field shows dots, and also while the box is unticked, so
// callers check isDramaSeries() as well.
QString DramaSeriesBox::title() const
{
    return m_title->text();
}

void DramaSeriesBox::setTitle(const QString& title)
{
    m_title->setText(title);
}

void DramaSeriesBox::maskTitle()
{
    // An editable field cannot show the masked name (it would become the title): it shows the
    // field's own dots instead while privacy mode is on, and the painter helper's tooltip.
    const PrivacyShown shown = PrivacyPaint::folderName(m_privacy, m_title->text());
    // The helper's tooltip doubles as the sign that privacy mode is on.
    const bool masking = !shown.toolTip.isEmpty();
    // Either hover or focus lifts the dots. If the pointer enters, clicks and leaves, the focus
    // still keeps the text readable for typing; the dots return when the focus goes too.
    m_title->setEchoMode(masking && !m_titleHovered && !m_titleFocused ? QLineEdit::Password : QLineEdit::Normal);
    const bool hasTitle = masking && !m_title->text().isEmpty();
    m_title->setToolTip(hasTitle ? shown.toolTip : QString());
    // Without a description of its own the field would pass its tooltip on to screen readers.
    m_title->setAccessibleDescription(hasTitle ? shown.text : QString());
}

bool DramaSeriesBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_title) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::Leave:
            m_titleHovered = event->type() == QEvent::Enter;
            maskTitle();
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            m_titleFocused = event->type() == QEvent::FocusIn;
            maskTitle();
            break;
        default:
            break;
        }
    }
    // The events are only observed: swallowing them here would keep the field from handling its
    // own focus and hover.
    return QFrame::eventFilter(watched, event);
}

void DramaSeriesBox::showTitleRow()
{
    const bool on = m_toggle->isChecked();
    m_title->setVisible(on);
    // This label exists only in the explained form.
    if (m_convention)
        m_convention->setVisible(on);
}

void DramaSeriesBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(UiTone::faint(palette(), 0.08), 1));
    p.setBrush(Style::controlBackground(palette()));
    // A 1-pixel pen is centred on its path, so the outline is pulled in by half a pixel. In a box
    // 100 wide it runs from 0.5 to 99.5 and the stroke fills the outermost pixels without being
    // cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace quillmer
