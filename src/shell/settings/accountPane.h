#pragma once

#include "model/authSession.h"
#include "model/quillmerShareConfig.h"
#include "model/shareConfigIO.h"
#include "model/syncProfile.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace quillmer {

class AppModel;
class ExportPasswordSheet;
class FormLabel;

// The account section of the settings window: who is signed in and signing out, the control
// plane's base URL, and exporting and importing the share configuration.
//
// The base URL field commits (normalised, through the model) on Return, when the user leaves it
// after changing it and when the pane goes away, never on a keystroke, so a half-typed address
// is never stored nor used. A successful import shows the stored address, and so does a change
// of the stored address made elsewhere while the field holds no edit. An import that would
// point a signed-in client at another address signs out first, after the user confirmed that.
class AccountPane : public QWidget {
    Q_OBJECT
public:
    // `chooseFile`, when set, answers in place of the save and open dialogs.
    // `dismiss`, when set, closes the sheet the pane is in after signing out.
    AccountPane(AppModel& model, ShareConfigIO::ChooseFile chooseFile, std::function<void()> dismiss,
                QWidget* parent = nullptr);

    // The window appeared: the stored base URL fills an empty field.
    QCoro::Task<> appear();

    // The display name and user name shown: the session's account, else the profile's, else "—".
    static QString shownDisplayName(const std::optional<AuthSession>& session,
                                    const std::optional<SyncProfile>& profile);
    static QString shownUserName(const std::optional<AuthSession>& session, const std::optional<SyncProfile>& profile);
    // "已导入 <user> @ <url>。若已登录，建议退出后用新账号重新登录。"
    static QString importedMessage(const QuillmerShareConfig& config);

    QCoro::Task<> exportShare();
    QCoro::Task<> importShare();
    QCoro::Task<> signOut();

    QLineEdit* apiField() const { return m_apiField; }
    FormLabel* shareMessage() const { return m_shareMessage; }
    // The export-password sheet while it is open.
    ExportPasswordSheet* passwordSheet() const;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void refreshAccount();
    // Shows the stored address when it changed while the field holds no edit.
    void followStoredUrl();
    // Commits the field's text and shows what is stored.
    void commitField();
    void commitFieldIfEdited();
    QCoro::Task<> runExport(std::optional<QString> passwordOverride);
    void showShareMessage(const std::optional<QString>& text, bool isError);
    // Asks (window-modal, without an event loop of its own) whether to sign out for an import
    // of another address; false when refused or when the box went unanswered.
    QCoro::Task<bool> confirmSignOutForImport(QString importedUrl);
    // Whether the export or import numbered `turn` is still the pane's latest, the pane there.
    static bool isCurrentShareTurn(const QPointer<AccountPane>& self, quint64 turn);
    QString storedUrl() const;

    AppModel& m_model;
    ShareConfigIO::ChooseFile m_chooseFile;
    std::function<void()> m_dismiss;
    FormLabel* m_displayName;
    FormLabel* m_userName;
    QLineEdit* m_apiField;
    FormLabel* m_shareMessage;
    QPointer<ExportPasswordSheet> m_sheet;
    // Counts exports and imports: only the latest one's answer shows.
    quint64 m_shareTurn = 0;
};

} // namespace quillmer
