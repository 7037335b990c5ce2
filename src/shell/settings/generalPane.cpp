/*
 * Ties the general settings to the stored preferences, the desktop's autostart state and the
 * update check. For the four plain toggles the stored value leads: a toggle stores its new state,
 * and settingsChanged runs refreshToggles(), which reads all four back. The launch switch follows
 * the desktop instead: a click runs setLaunchAtLogin(), which ends in appear() to ask what really
 * holds. The constructor does not fill that switch, so appear() has to be called once the pane is
 * shown. The update row mirrors UpdatePrompts through refreshUpdate() and keeps no state of its
 * own.
 */
#include "shell/settings/generalPane.h"

#include "app/appModel.h"
#include "base/error.h"
#include "platform/defaults.h"
#include "shell/settings/settingsForm.h"
#include "system/appNotify.h"
#include "system/updatePrompts.h"
#include "ui/kit/shellSettings.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmer {

namespace {

// Holds the user's last choice, not its outcome: it is written before the change is tried and is
// not taken back on failure.
const QString launchPreferredKey = QStringLiteral("launchAtLoginPreferred");

QPushButton* smallButton(const QString& text)
{
    auto* button = new QPushButton(text);
    button->setFont(TypeScale::caption(QApplication::font()));
    return button;
}

// The stretch takes the spare width, so the widget keeps its own size at the leading edge. The row
// has no parent yet; the caller must hand it to a section.
QHBoxLayout* leading(QWidget* widget)
{
    auto* row = new QHBoxLayout;
    row->addWidget(widget);
    row->addStretch();
    return row;
}

} // namespace

// Version "1.4.0" with build 27 gives "v1.4.0 (27)".
QString GeneralPane::versionText(const QString& version, qint64 build)
{
    return QStringLiteral("v") + version + QStringLiteral(" (") + QString::number(build) + QStringLiteral(")");
}

QString GeneralPane::updateSiteCaption(const QString& host)
{
    return QStringLiteral("从 ") + host + QStringLiteral(" 检查新版本；确认后自动下载并替换本应用后重启。");
}

GeneralPane::GeneralPane(AppModel& model, LaunchAtLogin::Setup launchSetup, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_launchSetup(std::move(launchSetup))
{
    setObjectName(QStringLiteral("generalPane"));
    QVBoxLayout* form = makeFormLayout(*this);

    auto* start = new FormSection(QStringLiteral("启动"), this);
    m_launch = new QCheckBox(QStringLiteral("开机时自动启动 quillmer"));
    m_launch->setObjectName(QStringLiteral("launchAtLoginToggle"));
    start->addRow(m_launch);
    // Stays empty until appear() has the desktop's answer.
    m_launchHint = start->addCaption(QString());
    m_launchHint->setObjectName(QStringLiteral("launchHint"));
    m_launchError = start->addCaption(QString(), UiTone::Role::red);
    m_launchError->setObjectName(QStringLiteral("launchError"));
    m_launchError->hide();
    QPushButton* openLoginItems = smallButton(QStringLiteral("打开自动启动设置…"));
    openLoginItems->setObjectName(QStringLiteral("openLoginItemsButton"));
    connect(openLoginItems, &QPushButton::clicked, this, [this] {
        if (LaunchAtLogin::openLoginItemsSettings())
            return;
        // No desktop settings to open: say where the entry is and how to remove it.
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("开机启动"),
                                    LaunchAtLogin::autostartInstructions(m_launchSetup), QMessageBox::Ok, window());
        box->setObjectName(QStringLiteral("autostartInstructions"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        // Lets the user copy from the instructions.
        box->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // open() returns at once, so no nested event loop runs inside the click; the box deletes
        // itself when closed.
        box->open();
    });
    start->addRow(leading(openLoginItems));
    form->addWidget(start);

    auto* tray = new FormSection(QStringLiteral("系统托盘"), this);
    m_statusIcon = new QCheckBox(QStringLiteral("在系统托盘显示图标"));
    m_statusIcon->setObjectName(QStringLiteral("statusIconToggle"));
    tray->addRow(m_statusIcon);
    tray->addCaption(QStringLiteral("关闭后可从主窗口的「quillmer → 设置…」重新打开"));
    form->addWidget(tray);

    auto* privacy = new FormSection(QStringLiteral("隐私"), this);
    m_privacy = new QCheckBox(QStringLiteral("启用脱敏模式"));
    m_privacy->setObjectName(QStringLiteral("privacyToggle"));
    privacy->addRow(m_privacy);
    privacy->addCaption(QStringLiteral(
        "开启后：列表不显示图片/封面缩略图；视频与文件名显示占位符，鼠标悬停可看真实名；点击视频仍可正常播放。"));
    form->addWidget(privacy);

    auto* notify = new FormSection(QStringLiteral("通知"), this);
    m_notify = new QCheckBox(QStringLiteral("上传完成后通知"));
    m_notify->setObjectName(QStringLiteral("notifyToggle"));
    notify->addRow(m_notify);
    notify->addCaption(QStringLiteral("任务视频（及封面）全部结束后发送系统通知"));
    m_dockSpeed = new QCheckBox(QStringLiteral("窗口标题与托盘显示上传速度"));
    m_dockSpeed->setObjectName(QStringLiteral("dockSpeedToggle"));
    notify->addRow(m_dockSpeed);
    notify->addCaption(QStringLiteral("有任务上传时，在窗口标题与托盘图标的提示中显示合计速度"));
    // Decided once, while the pane is built: where the desktop offers no such settings, the button
    // does not exist at all.
    if (AppNotify::canOpenNotificationSettings()) {
        QPushButton* open = smallButton(QStringLiteral("打开系统通知设置…"));
        open->setObjectName(QStringLiteral("openNotificationSettingsButton"));
        connect(open, &QPushButton::clicked, this, [] { AppNotify::openNotificationSettings(); });
        notify->addRow(leading(open));
    }
    form->addWidget(notify);

    auto* about = new FormSection(QStringLiteral("关于与更新"), this);
    const UpdateEnvironment& update = m_model.updatePrompts().environment();
    FormLabel* version = about->addValueRow(QStringLiteral("当前版本"),
                                            versionText(update.localVersion, update.localBuild));
    version->setObjectName(QStringLiteral("versionText"));
    m_update = new QPushButton(QStringLiteral("检查更新"));
    m_update->setObjectName(QStringLiteral("checkUpdateButton"));
    // A child of the button, laid out inside it, so it can take the place of the label while a
    // check runs.
    m_updateIndicator = new QProgressBar(m_update);
    m_updateIndicator->setObjectName(QStringLiteral("checkUpdateIndicator"));
    // An empty range makes the bar a busy indicator, as a check has no measurable progress.
    m_updateIndicator->setRange(0, 0);
    m_updateIndicator->setTextVisible(false);
    m_updateIndicator->setFixedSize(48, 8);
    auto* inButton = new QHBoxLayout(m_update);
    inButton->addWidget(m_updateIndicator, 0, Qt::AlignCenter);
    // Taken while the button still has its label. refreshUpdate() blanks the text during a check,
    // and without this minimum the button would shrink and grow again.
    m_update->setMinimumWidth(m_update->sizeHint().width());
    about->addRow(leading(m_update));
    m_updateMessage = about->addCaption(QString());
    m_updateMessage->setObjectName(QStringLiteral("updateCheckMessage"));
    about->addCaption(updateSiteCaption(update.siteRoot.host()));
    form->addWidget(about);
    form->addStretch();

    // clicked fires for the user only, not for setCheckState(), so appear() can show the desktop's
    // answer without starting another change. From the partly checked state a click moves to
    // Qt::Checked and so asks for on.
    connect(m_launch, &QCheckBox::clicked, this, [this] { setLaunchAtLogin(m_launch->checkState() == Qt::Checked); });
    connect(m_statusIcon, &QCheckBox::toggled, this, [this](bool on) {
        ShellSettings::setShowStatusBarIcon(m_model.defaults(), on);
        m_model.announceSettingsChanged();
    });
    connect(m_privacy, &QCheckBox::toggled, this, [this](bool on) {
        ShellSettings::setPrivacyMode(m_model.defaults(), on);
        m_model.announceSettingsChanged();
    });
    connect(m_notify, &QCheckBox::toggled, this, [this](bool on) { m_model.setNotifyOnUploadComplete(on); });
    connect(m_dockSpeed, &QCheckBox::toggled, this, [this](bool on) {
        m_model.defaults().setBoolean(AppNotify::dockShowUploadSpeedKey, on);
        m_model.announceSettingsChanged();
        m_model.refreshDockBadge();
    });
    connect(m_update, &QPushButton::clicked, this, [this] { m_model.updatePrompts().checkForUpdates(true); });
    connect(&m_model, &AppModel::settingsChanged, this, &GeneralPane::refreshToggles);
    UpdatePrompts& prompts = m_model.updatePrompts();
    // Download progress is left out, because nothing in this row depends on it.
    for (auto signal : {&UpdatePrompts::updateDownloadingChanged, &UpdatePrompts::updateBusyMessageChanged,
                        &UpdatePrompts::updateCheckMessageChanged})
        connect(&prompts, signal, this, &GeneralPane::refreshUpdate);
    // The signals only report later changes, so the first state is read here.
    refreshToggles();
    refreshUpdate();
}

QCoro::Task<> GeneralPane::appear()
{
    const QPointer<GeneralPane> self(this);
    // A copy in the coroutine's own frame, so the calls below do not depend on a member of a pane
    // that may be destroyed while they wait.
    const LaunchAtLogin::Setup setup = m_launchSetup;
    const std::optional<bool> enabled = co_await LaunchAtLogin::isEnabled(setup);
    // The pane (and with it the login-item service it was given) may have gone meanwhile.
    if (!self)
        co_return;
    const QString hint = co_await LaunchAtLogin::statusHint(setup);
    if (!self)
        co_return;
    // Unknown shows as neither on nor off (the hint says why); a click from there switches it on.
    m_launch->setTristate(!enabled.has_value());
    // Set together with the hint, after both answers are in, so the two do not disagree in
    // between. No value gives partly checked, true checked and false unchecked.
    m_launch->setCheckState(!enabled ? Qt::PartiallyChecked : *enabled ? Qt::Checked : Qt::Unchecked);
    m_launchHint->setFullText(hint);
}

// Stores the choice, asks the desktop to change and then shows what the desktop reports. The
// switch is locked meanwhile, so choices do not overlap unless the late callback unlocks it early.
QCoro::Task<> GeneralPane::setLaunchAtLogin(bool on)
{
    m_model.defaults().setBoolean(launchPreferredKey, on);
    const QPointer<GeneralPane> self(this);
    const LaunchAtLogin::Setup setup = m_launchSetup;
    m_launch->setEnabled(false);
    // The autostart folder does not answer in time: the pane says so and takes the next choice,
    // which lands after this one; what the desktop reports once both landed is what it shows.
    const LaunchAtLogin::LateChange late = [self](const FileError& notAnswering) {
        // The callback can come after the pane is gone, so it holds a guarded pointer rather than
        // this.
        if (!self)
            return;
        self->m_launch->setEnabled(true);
        self->m_launchError->setFullText(notAnswering.description());
        self->m_launchError->setVisible(true);
    };
    // The text is carried out of the handler, where co_await is not allowed, so success and
    // failure share the pane check and the re-read below.
    std::optional<QString> failure;
    try {
        if (on)
            co_await LaunchAtLogin::enable(setup, late);
        else
            co_await LaunchAtLogin::disable(setup, late);
    } catch (const Error& error) {
        failure = error.description();
    }
    if (!self)
        co_return;
    m_launch->setEnabled(true);
    // Success writes an empty text and hides the line, which also removes a notice left by the
    // late callback.
    m_launchError->setFullText(failure.value_or(QString()));
    m_launchError->setVisible(failure.has_value());
    // The switch shows what the desktop reports now, so a refused change springs back.
    co_await appear();
}

// Brings the four stored toggles in line with the settings, whether the change came from this pane
// or from elsewhere. The launch switch is left out, since its state has to be asked for
// asynchronously.
void GeneralPane::refreshToggles()
{
    const Defaults& defaults = m_model.defaults();
    AppNotify::Setup notify;
    notify.defaults = &m_model.defaults();
    const QList<std::pair<QCheckBox*, bool>> states{
        {m_statusIcon, ShellSettings::showStatusBarIcon(defaults)},
        {m_privacy, ShellSettings::privacyMode(defaults)},
        {m_notify, m_model.notifyOnUploadComplete()},
        {m_dockSpeed, AppNotify::dockShowUploadSpeed(notify)},
    };
    for (const auto& [toggle, on] : states) {
        // Without the block, setChecked() would emit toggled, whose handlers store the value and
        // announce the change, leading back into this method. The block ends with each pass of the
        // loop.
        const QSignalBlocker block(toggle);
        toggle->setChecked(on);
    }
}

// Derives the whole row from two facts, whether a download runs and whether a step has a text, so
// it may be called after any of the signals in any order.
void GeneralPane::refreshUpdate()
{
    const UpdatePrompts& prompts = m_model.updatePrompts();
    const bool busy = prompts.updateBusyMessage().has_value();
    // A step text without a download means a check: the button is disabled, its label blank and
    // the indicator visible. During a download the button is disabled too but keeps its label, and
    // with neither it can be clicked.
    const bool checking = busy && !prompts.updateDownloading();
    m_update->setEnabled(!prompts.updateDownloading() && !busy);
    m_update->setText(checking ? QString() : QStringLiteral("检查更新"));
    // The visible text may be blank at this point, so the name for screen readers is set
    // separately.
    m_update->setAccessibleName(QStringLiteral("检查更新"));
    m_updateIndicator->setVisible(checking);
    const std::optional<QString>& message = prompts.updateCheckMessage();
    m_updateMessage->setFullText(message.value_or(QString()));
    m_updateMessage->setVisible(message.has_value());
}

} // namespace quillmer
