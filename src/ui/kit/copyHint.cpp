#include "ui/kit/copyHint.h"

#include <QTimer>

namespace quillmer {

CopyHint::CopyHint(QObject* parent)
    : QObject(parent)
{
}

void CopyHint::set(const std::optional<QString>& text)
{
    ++m_generation;
    if (m_text == text)
        return;
    m_text = text;
    emit changed();
}

void CopyHint::flash(const QString& text)
{
    set(text);
    const quint64 mine = m_generation;
    QTimer::singleShot(m_clearDelayMs, this, [this, mine] {
        if (m_generation == mine)
            set(std::nullopt);
    });
}

} // namespace quillmer
