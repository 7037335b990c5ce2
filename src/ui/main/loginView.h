#pragma once

#include "model/shareConfigIO.h"
#include "ui/main/mfaStep.h"

#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quillmer {

class AppModel;
class MfaCard;
class SpinnerButton;

// The sign-in screen the main window shows while no one is signed in: user name, password and
// the control plane's base URL (prefilled from what is stored), "导入配置…" for a colleague's
// configuration, and the authenticator step when the control plane asks for one. It keeps only
// view state; the session, the busy and error texts and every stored value are the model's.
//
// Return signs in (and in the authenticator step confirms) whenever the button would; in the
// base-URL field it first commits the URL.
class LoginView : public QWidget {
    Q_OBJECT
public:
    explicit LoginView(AppModel& model, QWidget* parent = nullptr);

    // Answers in place of the open dialog of "导入配置…"; unset: the dialog.
    void setFileChooser(ShareConfigIO::ChooseFile chooser) { m_chooser = std::move(chooser); }

    // The sign-in button's action: commits the base URL, signs in, and shows the authenticator
    // step when the answer asks for one.
    QCoro::Task<> doLogin();
    // The confirm button's action: sends the code with the step's pending token; a finished
    // sign-in ends the step, a further step takes the place of this one.
    QCoro::Task<> doMfaConfirm();
    QCoro::Task<> importShare();
    // Back from the authenticator step to the form, the fields as they were.
    void leaveMfaStep();
    // Puts the otpauth link on the clipboard.
    void copyOtpauthLink();
    // Return in the base-URL field: the field shows the committed URL.
    void commitURLField();

    const std::optional<MfaStep>& mfaStep() const { return m_step; }
    const std::optional<QString>& shareHint() const { return m_shareHint; }
    bool signInEnabled() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Fills the empty fields with what is stored; a field the user filled while the keyring was
    // asked keeps what was typed.
    QCoro::Task<> prefill();
    void setStep(const std::optional<MfaStep>& step);
    void setShareHint(const std::optional<QString>& hint);
    void refreshControls();
    void refreshMessageLine();
    void refreshIcon();
    void focusFirstEmptyField();
    bool isBusy() const;

    AppModel& m_model;
    ShareConfigIO::ChooseFile m_chooser;
    std::optional<MfaStep> m_step;
    std::optional<QString> m_shareHint;
    // Counts imports: only the latest one's answer shows.
    quint64 m_importTurn = 0;

    QLabel* m_icon;
    QWidget* m_form;
    QLineEdit* m_username;
    QLineEdit* m_password;
    QLineEdit* m_apiURL;
    QPushButton* m_import;
    SpinnerButton* m_signIn;
    MfaCard* m_mfa;
    QLabel* m_message;
    QLabel* m_help;
};

} // namespace quillmer
