/*
 * Keeps one message with its names and clears both from a scheduled callback, emitting changed()
 * on showing and on clearing.
 */
#include "ui/files/statusFlash.h"

#include <QPointer>
#include <QTimer>

namespace quillmer {

StatusFlash::StatusFlash(QObject* parent)
    : QObject(parent)
{
    m_schedule = [this](std::chrono::milliseconds delay, std::function<void()> fire) {
        QTimer::singleShot(delay, this, std::move(fire));
    };
}

void StatusFlash::flash(const QString& message, const QStringList& names)
{
    m_message = message;
    m_names = names;
    emit changed();
    QPointer<StatusFlash> self(this);
    m_schedule(kShowFor, [self, message] {
        // A replaced schedule may run its callback after this object is gone; the default timer is
        // bound to the object's lifetime.
        if (!self || self->m_message != message)
            return;
        self->m_message.reset();
        self->m_names.clear();
        emit self->changed();
    });
}

} // namespace quillmer
