#include "shell/settings/accountPane.h"

#include "app/appModel.h"
#include "app/appSettings.h"
#include "base/apiBaseURL.h"
#include "platform/defaults.h"
#include "shell/settings/exportPasswordSheet.h"
#include "shell/settings/settingsForm.h"
#include "ui/kit/dialogAnswer.h"
#include "ui/kit/plainText.h"
#include "ui/kit/shareFileChooser.h"
#include "ui/kit/uiTone.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmer {

QString AccountPane::shownDisplayName(const std::optional<AuthSession>& session,
                                      const std::optional<SyncProfile>& profile)
{
    if (session && session->account)
        return session->account->display_name;
    if (profile)
        return profile->account.display_name;
    return QStringLiteral("—");
}

QString AccountPane::shownUserName(const std::optional<AuthSession>& session, const std::optional<SyncProfile>& profile)
{
    if (session && session->account)
        return session->account->username;
    if (profile)
        return profile->account.username;
    return QStringLiteral("—");
}

QString AccountPane::importedMessage(const QuillmerShareConfig& config)
{
    return QStringLiteral("已导入 ") + config.username + QStringLiteral(" @ ") + config.api_base_url
        + QStringLiteral("。若已登录，建议退出后用新账号重新登录。");
}

AccountPane::AccountPane(AppModel& model, ShareConfigIO::ChooseFile chooseFile, std::function<void()> dismiss,
                         QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_chooseFile(std::move(chooseFile))
    , m_dismiss(std::move(dismiss))
{
    setObjectName(QStringLiteral("accountPane"));
    QVBoxLayout* form = makeFormLayout(*this);

    auto* account = new FormSection(QStringLiteral("当前账号"), this);
    m_displayName = account->addValueRow(QStringLiteral("显示名"), QString());
    m_displayName->setObjectName(QStringLiteral("shownDisplayName"));
    m_userName = account->addValueRow(QStringLiteral("用户名"), QString());
    m_userName->setObjectName(QStringLiteral("shownUserName"));
    auto* signOutButton = new QPushButton(QStringLiteral("退出登录"));
    signOutButton->setObjectName(QStringLiteral("signOutButton"));
    QPalette destructive = signOutButton->palette();
    destructive.setColor(QPalette::ButtonText, UiTone::color(destructive, UiTone::Role::red));
    signOutButton->setPalette(destructive);
    auto* signOutRow = new QHBoxLayout;
    signOutRow->addWidget(signOutButton);
    signOutRow->addStretch();
    account->addRow(signOutRow);
    form->addWidget(account);

    auto* api = new FormSection(QStringLiteral("服务端 API"), this);
    m_apiField = new QLineEdit;
    m_apiField->setObjectName(QStringLiteral("apiBaseURLField"));
    m_apiField->setPlaceholderText(QStringLiteral("API Base URL"));
    m_apiField->setAccessibleName(QStringLiteral("API Base URL"));
    m_apiField->setClearButtonEnabled(true);
    api->addRow(m_apiField);
    api->addCaption(QStringLiteral("可手改。非空时自动保存到本机（退出后再开仍保留）；回车补全 https://。"));
    form->addWidget(api);

    auto* share = new FormSection(QStringLiteral("配置分享"), this);
    auto* buttons = new QHBoxLayout;
    auto* exportButton = new QPushButton(QStringLiteral("导出登录配置…"));
    exportButton->setObjectName(QStringLiteral("exportShareButton"));
    auto* importButton = new QPushButton(QStringLiteral("导入登录配置…"));
    importButton->setObjectName(QStringLiteral("importShareButton"));
    buttons->addWidget(exportButton);
    buttons->addWidget(importButton);
    buttons->addStretch();
    share->addRow(buttons);
    share->addCaption(QStringLiteral("导出含 API + 用户名 + 密码，仅限受信任同事分享。"));
    m_shareMessage = share->addCaption(QString());
    m_shareMessage->setObjectName(QStringLiteral("shareMessage"));
    m_shareMessage->hide();
    form->addWidget(share);
    form->addStretch();

    connect(signOutButton, &QPushButton::clicked, this, [this] { signOut(); });
    connect(m_apiField, &QLineEdit::returnPressed, this, &AccountPane::commitField);
    connect(m_apiField, &QLineEdit::editingFinished, this, &AccountPane::commitFieldIfEdited);
    connect(exportButton, &QPushButton::clicked, this, [this] { exportShare(); });
    connect(importButton, &QPushButton::clicked, this, [this] { importShare(); });
    connect(&m_model, &AppModel::sessionChanged, this, &AccountPane::refreshAccount);
    connect(&m_model, &AppModel::profileChanged, this, &AccountPane::refreshAccount);
    connect(&m_model, &AppModel::settingsChanged, this, &AccountPane::followStoredUrl);
    refreshAccount();
}

ExportPasswordSheet* AccountPane::passwordSheet() const
{
    return m_sheet.data();
}

QCoro::Task<> AccountPane::appear()
{
    const QPointer<AccountPane> self(this);
    co_await m_model.reloadPersistedAPIBaseURLIfNeeded();
    if (self && m_apiField->text().isEmpty())
        m_apiField->setText(storedUrl());
}

void AccountPane::followStoredUrl()
{
    // A sign-in at another address or an import elsewhere changed the stored address: the field
    // shows it, unless the user is editing it (that edit is theirs to commit).
    const QString stored = storedUrl();
    if (!m_apiField->isModified() && m_apiField->text() != stored)
        m_apiField->setText(stored);
}

QString AccountPane::storedUrl() const
{
    return m_model.defaults().string(AppSettings::apiBaseURLKey).value_or(QString());
}

void AccountPane::refreshAccount()
{
    m_displayName->setFullText(shownDisplayName(m_model.session(), m_model.profile()));
    m_userName->setFullText(shownUserName(m_model.session(), m_model.profile()));
}

void AccountPane::commitField()
{
    // A blank field commits nothing and shows the stored address again.
    m_apiField->setText(m_model.commitAPIBaseURL(m_apiField->text()));
}

void AccountPane::commitFieldIfEdited()
{
    if (m_apiField->isModified())
        commitField();
}

void AccountPane::hideEvent(QHideEvent* event)
{
    // Leaving the section or closing the window ends the edit too.
    commitFieldIfEdited();
    QWidget::hideEvent(event);
}

void AccountPane::showShareMessage(const std::optional<QString>& text, bool isError)
{
    m_shareMessage->setTone(isError ? UiTone::Role::red : UiTone::Role::secondary);
    m_shareMessage->setFullText(text.value_or(QString()));
    m_shareMessage->setVisible(text.has_value());
}

QCoro::Task<> AccountPane::exportShare()
{
    showShareMessage(std::nullopt, false);
    const QPointer<AccountPane> self(this);
    const bool stored = co_await m_model.hasStoredLoginPassword();
    if (!self)
        co_return;
    if (stored) {
        const std::optional<QString> noOverride;
        co_await runExport(noOverride);
        co_return;
    }
    if (m_sheet)
        m_sheet->deleteLater();
    m_sheet = new ExportPasswordSheet(window());
    connect(m_sheet, &QDialog::finished, m_sheet, &QObject::deleteLater);
    connect(m_sheet, &QDialog::accepted, this, [this, sheet = m_sheet] {
        // Accepting closed the sheet before the save dialog opens; the password is used once.
        runExport(sheet->password());
    });
    m_sheet->open();
}

bool AccountPane::isCurrentShareTurn(const QPointer<AccountPane>& self, quint64 turn)
{
    return self && self->m_shareTurn == turn;
}

QCoro::Task<> AccountPane::runExport(std::optional<QString> passwordOverride)
{
    // The save dialog and the write answer later, and the pane may go meanwhile (signing out
    // removes the settings sheet); a later export or import takes the message line over.
    AppModel& model = m_model;
    const QPointer<AccountPane> self(this);
    const quint64 turn = ++m_shareTurn;
    const ShareConfigIO::ChooseFile standIn = m_chooseFile;
    std::optional<QString> message;
    bool isError = false;
    try {
        const QuillmerShareConfig config = co_await model.shareConfigForExport(passwordOverride);
        if (!isCurrentShareTurn(self, turn))
            co_return;
        QWidget* over = window();
        const ShareConfigIO::FileDialog dialog = ShareConfigIO::exportDialog(config);
        const std::optional<QString> path = co_await ShareFileChooser::choose(over, dialog, standIn);
        if (!path || !isCurrentShareTurn(self, turn))
            co_return;
        const QString chosen = *path;
        co_await model.writeShareConfig(config, chosen);
        message = QStringLiteral("已导出配置文件");
    } catch (const Error& error) {
        message = error.description();
        isError = true;
    }
    if (isCurrentShareTurn(self, turn))
        showShareMessage(message, isError);
}

QCoro::Task<bool> AccountPane::confirmSignOutForImport(QString importedUrl)
{
    // A child of the window it stands over: when that goes (signing out removes the settings
    // sheet), the box goes with it, which counts as cancelled.
    const QPointer<QMessageBox> box = new QMessageBox(window());
    box->setObjectName(QStringLiteral("importSignOutConfirm"));
    box->setWindowTitle(QStringLiteral("导入登录配置"));
    box->setIcon(QMessageBox::Warning);
    PlainText::makePlain(*box);
    box->setText(QStringLiteral("导入的配置使用另一个 API 地址：") + importedUrl
                 + QStringLiteral("\n继续导入将先退出当前账号，再保存新的配置。"));
    QPushButton* accept = box->addButton(QStringLiteral("退出并导入"), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QDialog* asked = box.data();
    co_await DialogAnswer::ask(asked);
    if (!box)
        co_return false;
    const bool agreed = box->clickedButton() == accept;
    box->deleteLater();
    co_return agreed;
}

QCoro::Task<> AccountPane::importShare()
{
    showShareMessage(std::nullopt, false);
    // The open dialog, the read and the confirmation answer later, and the pane may go meanwhile
    // (signing out removes the settings sheet): it is checked after each. A file that never
    // answers (a pipe nobody writes, a dead mount) holds nothing up: the user may start another
    // export or import, and this one then ends without a word whenever the file answers.
    AppModel& model = m_model;
    const QPointer<AccountPane> self(this);
    const quint64 turn = ++m_shareTurn;
    const ShareConfigIO::ChooseFile standIn = m_chooseFile;
    QWidget* over = window();
    const ShareConfigIO::FileDialog dialog = ShareConfigIO::importDialog();
    const std::optional<QString> path = co_await ShareFileChooser::choose(over, dialog, standIn);
    if (!path || !isCurrentShareTurn(self, turn))
        co_return;
    QuillmerShareConfig config;
    try {
        const QString chosen = *path;
        config = co_await model.readShareConfig(chosen);
    } catch (const Error& error) {
        if (isCurrentShareTurn(self, turn))
            showShareMessage(error.description(), true);
        co_return;
    }
    if (!isCurrentShareTurn(self, turn))
        co_return;

    // The session's token must never go to the address someone else's file names: a signed-in
    // client changing its address signs out first (at the old address), if the user agrees.
    const QString imported = APIBaseURL::normalize(config.api_base_url);
    if (model.isLoggedIn() && imported != APIBaseURL::normalize(storedUrl())) {
        const bool agreed = co_await confirmSignOutForImport(imported);
        if (!agreed || !isCurrentShareTurn(self, turn))
            co_return;
        co_await model.logout();
    }
    std::optional<QuillmerShareConfig> applied;
    std::optional<QString> failure;
    try {
        applied = co_await model.applyShareConfig(config);
    } catch (const Error& error) {
        failure = error.description();
    }
    if (!isCurrentShareTurn(self, turn))
        co_return;
    if (failure) {
        showShareMessage(failure, true);
        co_return;
    }
    // The field shows the imported address, so a later edit starts from it.
    m_apiField->setText(storedUrl());
    showShareMessage(importedMessage(*applied), false);
}

QCoro::Task<> AccountPane::signOut()
{
    const QPointer<AccountPane> self(this);
    co_await m_model.logout();
    if (self && m_dismiss)
        m_dismiss();
}

} // namespace quillmer
