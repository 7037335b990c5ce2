#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace quillmer {

// The browser's transient status line. Each message shows for 2.5 s; every flash starts its own
// timer, and a timer clears only its own text, so a newer message is never cut short by an
// older one's timer (the same text flashed twice goes 2.5 s after the first).
class StatusFlash : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kShowFor{2500};
    // Runs `fire` after `delay` on this thread; tests pass a fake clock's.
    using Schedule = std::function<void(std::chrono::milliseconds delay, std::function<void()> fire)>;

    explicit StatusFlash(QObject* parent = nullptr);
    void setSchedule(Schedule schedule) { m_schedule = std::move(schedule); }

    // The message as made, with the paths and names it may hold (masked when it is shown).
    const std::optional<QString>& message() const { return m_message; }
    const QStringList& names() const { return m_names; }
    void flash(const QString& message, const QStringList& names = {});

signals:
    void changed();

private:
    std::optional<QString> m_message;
    QStringList m_names;
    Schedule m_schedule;
};

} // namespace quillmer
