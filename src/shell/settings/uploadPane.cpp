/*
 * Connects two input fields to the model's local upload limits in both directions. User edits go
 * to the model through the stepper's valueChanged and through commitSpeed; settings and profile
 * changes come back through refresh, which fills the fields and captions. The two directions are
 * kept apart, so that showing a stored value does not write it again and a refresh does not wipe
 * out text being typed.
 */
#include "shell/settings/uploadPane.h"

#include "app/appModel.h"
#include "shell/settings/settingsForm.h"
#include "shell/settings/uploadLimitText.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quillmer {

UploadPane::UploadPane(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("uploadPane"));
    QVBoxLayout* form = makeFormLayout(*this);

    auto* concurrency = new FormSection(QStringLiteral("并发"), this);
    m_stepper = new QSpinBox;
    m_stepper->setObjectName(QStringLiteral("concurrencyStepper"));
    m_stepper->setRange(1, 8);
    m_stepper->setSingleStep(1);
    m_stepper->setPrefix(QStringLiteral("并发数："));
    m_stepper->setAccessibleName(QStringLiteral("并发数"));
    // Typed digits are reported only once the entry is finished, so a half-typed number does not
    // reach the model. The arrows still report each step.
    m_stepper->setKeyboardTracking(false);
    auto* stepperRow = new QHBoxLayout;
    stepperRow->addWidget(m_stepper);
    stepperRow->addStretch();
    concurrency->addRow(stepperRow);
    m_concurrencyCaption = concurrency->addCaption(QString());
    form->addWidget(concurrency);

    auto* speed = new FormSection(QStringLiteral("限速"), this);
    auto* speedRow = new QHBoxLayout;
    speedRow->addWidget(
        new FormLabel(QStringLiteral("上传限速"), TypeScale::body(QApplication::font()), UiTone::Role::primary));
    speedRow->addStretch();
    m_speed = new QLineEdit;
    m_speed->setObjectName(QStringLiteral("speedLimitField"));
    m_speed->setPlaceholderText(QStringLiteral("0=不限"));
    m_speed->setAccessibleName(QStringLiteral("上传限速（MB/s，0=不限）"));
    m_speed->setAlignment(Qt::AlignRight);
    m_speed->setFixedWidth(72);
    speedRow->addWidget(m_speed);
    speedRow->addWidget(
        new FormLabel(QStringLiteral("MB/s"), TypeScale::body(QApplication::font()), UiTone::Role::secondary));
    speed->addRow(speedRow);
    m_speedCaption = speed->addCaption(QString());
    form->addWidget(speed);
    form->addStretch();

    connect(m_stepper, &QSpinBox::valueChanged, this, [this](int value) {
        if (value != m_model.localMaxConcurrency())
            m_model.setLocalMaxConcurrency(value);
    });
    // Return and leaving the field both end an edit; only a change the user made is written.
    connect(m_speed, &QLineEdit::editingFinished, this, &UploadPane::commitSpeed);
    connect(&m_model, &AppModel::settingsChanged, this, &UploadPane::refresh);
    connect(&m_model, &AppModel::profileChanged, this, &UploadPane::refresh);
    refresh();
}

// Return and then leaving the field runs this twice. The setText at the end clears the modified
// flag, so the second run writes nothing. An emptied field is refused like other unreadable text;
// lifting the limit takes an entry of 0.
void UploadPane::commitSpeed()
{
    if (m_speed->isModified()) {
        // If this write triggers refresh while the field still has focus, refresh leaves the text
        // alone because it is still marked as modified. The setText below then brings it up to
        // date.
        if (const std::optional<qint64> bps = UploadLimitText::parseField(m_speed->text()))
            m_model.setLocalSpeedLimitBps(*bps);
    }
    // Show what is stored: the value just written, or the kept one after a refused entry.
    m_speed->setText(UploadLimitText::fieldText(m_model.localSpeedLimitBps()));
}

void UploadPane::refresh()
{
    // Without the blocker, setValue would emit valueChanged and a stored value outside the range
    // would be written back clamped: a 12 would become 8 merely by being shown.
    const QSignalBlocker block(m_stepper);
    m_stepper->setValue(m_model.localMaxConcurrency());
    // A field the user is typing in keeps the typed text.
    if (!(m_speed->hasFocus() && m_speed->isModified()))
        m_speed->setText(UploadLimitText::fieldText(m_model.localSpeedLimitBps()));
    m_concurrencyCaption->setFullText(UploadLimitText::concurrencyCaption(m_model.profile()));
    m_speedCaption->setFullText(UploadLimitText::speedCaption(m_model.profile()));
}

} // namespace quillmer
