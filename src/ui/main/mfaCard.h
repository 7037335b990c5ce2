#pragma once

#include "ui/main/mfaStep.h"

#include <QFrame>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace quillmer {

class SpinnerButton;

// The authenticator step of the sign-in screen: a card with the step's title and instruction,
// for a setup the otpauth link (selectable) with its copy button, the code field, "返回" and
// "确认". It holds no logic of its own: the sign-in screen reacts to its signals.
class MfaCard : public QFrame {
    Q_OBJECT
public:
    explicit MfaCard(QWidget* parent = nullptr);

    void setStep(const MfaStep& step);
    // Enables "确认" by the code rule and shows the spinner while busy.
    void setBusy(bool busy);
    // The copy confirmation under the link; none hides it.
    void setCopyHint(const std::optional<QString>& hint);

    QString code() const;
    void clearCode();
    bool confirmEnabled() const;

signals:
    void backRequested();
    void confirmRequested();
    void copyRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshConfirm();

    bool m_busy = false;
    QLabel* m_title;
    QLabel* m_instruction;
    QTextEdit* m_link;
    QPushButton* m_copy;
    QLabel* m_copyHint;
    QLineEdit* m_code;
    QPushButton* m_back;
    SpinnerButton* m_confirm;
};

} // namespace quillmer
