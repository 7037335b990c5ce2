#include "ui/kit/privacyRedactedName.h"

#include "app/appModel.h"
#include "ui/kit/plainText.h"
#include "ui/kit/privacyDisplay.h"
#include "ui/kit/shellSettings.h"

#include <QFontMetrics>

namespace quillmer {

PrivacyRedactedName::PrivacyRedactedName(AppModel& model, const QString& name, int lineLimit, QWidget* parent)
    : QLabel(parent)
    , m_model(&model)
    , m_name(name)
    , m_lineLimit(qMax(1, lineLimit))
{
    PlainText::makePlain(*this);
    setWordWrap(m_lineLimit > 1);
    setMaximumHeight(fontMetrics().lineSpacing() * m_lineLimit + 2);
    connect(&model, &AppModel::settingsChanged, this, &PrivacyRedactedName::refresh);
    refresh();
}

void PrivacyRedactedName::setName(const QString& name)
{
    m_name = name;
    refresh();
}

void PrivacyRedactedName::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    refresh();
    QLabel::enterEvent(event);
}

void PrivacyRedactedName::leaveEvent(QEvent* event)
{
    m_hovering = false;
    refresh();
    QLabel::leaveEvent(event);
}

void PrivacyRedactedName::refresh()
{
    const bool masking = m_model && ShellSettings::privacyMode(m_model->defaults());
    setText(masking && !m_hovering ? PrivacyDisplay::placeholderFileName(m_name) : m_name);
    setAccessibleName(masking ? PrivacyDisplay::placeholderFileName(m_name) : m_name);
    PrivacyDisplay::setHoverToolTip(*this, m_name, PrivacyDisplay::placeholderFileName(m_name), masking);
}

} // namespace quillmer
