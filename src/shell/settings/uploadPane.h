#pragma once

#include <QWidget>

class QLineEdit;
class QSpinBox;

namespace quillmer {

class AppModel;
class FormLabel;

// The upload section of the settings window: the local chunk concurrency (1 … 8, written at
// every step) and the local speed limit in MB/s, with captions naming the account's own limits.
// The speed field writes only when the user changed its text and commits it (Return, leaving the
// field); text that is no usable number writes nothing and the stored limit shows again.
class UploadPane : public QWidget {
    Q_OBJECT
public:
    explicit UploadPane(AppModel& model, QWidget* parent = nullptr);

    QSpinBox* concurrencyStepper() const { return m_stepper; }
    QLineEdit* speedField() const { return m_speed; }

private:
    void refresh();
    void commitSpeed();

    AppModel& m_model;
    QSpinBox* m_stepper;
    QLineEdit* m_speed;
    FormLabel* m_concurrencyCaption;
    FormLabel* m_speedCaption;
};

} // namespace quillmer
