#pragma once

#include <QLabel>
#include <QPointer>

namespace quillmer {

class AppModel;

// A file name that privacy mode masks until the pointer rests on it; then the name shows in
// place, and it is the tooltip (never the accessible name, which a screen reader would pass on).
// Shown as plain text, at most `lineLimit` lines. Follows the setting whenever the model
// announces a settings change.
class PrivacyRedactedName : public QLabel {
    Q_OBJECT
public:
    PrivacyRedactedName(AppModel& model, const QString& name, int lineLimit = 1, QWidget* parent = nullptr);

    const QString& name() const { return m_name; }
    void setName(const QString& name);
    bool isHovering() const { return m_hovering; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refresh();

    QPointer<AppModel> m_model;
    QString m_name;
    int m_lineLimit;
    bool m_hovering = false;
};

} // namespace quillmer
