#include "ui/kit/copyHint.h"

#include "ui/kit/privacyPaint.h"

#include <QTimer>

namespace quillmer {

CopyHint::CopyHint(QObject* parent)
    : QObject(parent)
{
}

std::optional<QString> CopyHint::shownText(const PrivacySource& privacy, const QStringList& moreNames) const
{
    if (!m_text)
        return std::nullopt;
    return PrivacyPaint::text(privacy, *m_text, m_names + moreNames);
}

void CopyHint::set(const std::optional<QString>& text, const QStringList& names)
{
    ++m_generation;
    if (m_text == text && m_names == names)
        return;
    m_text = text;
    m_names = text ? names : QStringList();
    emit changed();
}

void CopyHint::flash(const QString& text, const QStringList& names)
{
    set(text, names);
    const quint64 mine = m_generation;
    QTimer::singleShot(m_clearDelayMs, this, [this, mine] {
        if (m_generation == mine)
            set(std::nullopt);
    });
}

} // namespace quillmer
