#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmer {

class PrivacySource;

// The one-line confirmation of the task detail sheet ("已复制 12 条", "对账完成", ...). A flashed
// text clears itself after a delay, but only while it is still the text that flash set: a later
// text, even an equal one, is never wiped by an earlier timer.
class CopyHint : public QObject {
    Q_OBJECT
public:
    explicit CopyHint(QObject* parent = nullptr);

    const std::optional<QString>& text() const { return m_text; }
    // The paths and names the text may hold, which privacy mode masks when it is shown.
    const QStringList& names() const { return m_names; }
    // The text as it is to be shown now: the names and `moreNames` masked while privacy mode is on.
    std::optional<QString> shownText(const PrivacySource& privacy, const QStringList& moreNames = {}) const;
    // Shows the text until something replaces it; none clears.
    void set(const std::optional<QString>& text, const QStringList& names = {});
    // Shows the text and clears it after the delay unless it was replaced meanwhile.
    void flash(const QString& text, const QStringList& names = {});
    int clearDelayMs() const { return m_clearDelayMs; }
    void setClearDelayMs(int ms) { m_clearDelayMs = ms; }

signals:
    void changed();

private:
    std::optional<QString> m_text;
    QStringList m_names;
    quint64 m_generation = 0;
    int m_clearDelayMs = 2000;
};

} // namespace quillmer
