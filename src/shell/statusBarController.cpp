/*
 * Keeps the tray icon, its tooltip and its menu in step with the model, the stored setting and the
 * presence of a tray host. Model signals restart a short timer that rebuilds the menu, and a
 * second timer polls for the tray host. Whatever changes the icon or the host's state first notes
 * isIconShown() and then passes it to setShown(), which emits the change. Menu actions go through
 * run() to the public commands, the longer ones as coroutines that hold the controller and model
 * weakly. The icon itself does not exist until attach() or setVisible() installs it.
 */
#include "shell/statusBarController.h"

#include "app/appModel.h"
#include "platform/defaults.h"
#include "shell/brandIcon.h"
#include "shell/statusSummary.h"
#include "system/updatePrompts.h"
#include "ui/kit/plainText.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/shellSettings.h"

#include <QCoreApplication>
#include <QSystemTrayIcon>

namespace quillmer {

StatusBarController::StatusBarController(Defaults& defaults, Windows windows, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_windows(std::move(windows))
{
    m_menu.setObjectName(QStringLiteral("statusMenu"));
    connect(&m_menu, &QMenu::aboutToShow, this, &StatusBarController::rebuildMenu);
    // Model changes come in bursts (a task changes with every chunk): one rebuild per burst.
    m_rebuildTimer.setSingleShot(true);
    m_rebuildTimer.setInterval(200);
    connect(&m_rebuildTimer, &QTimer::timeout, this, [this] {
        // Never while open: the menu is rebuilt each time it opens anyway.
        if (!m_menu.isVisible())
            rebuildMenu();
    });
    // Polled, because Qt has no signal for a tray host coming or going.
    connect(&m_probeTimer, &QTimer::timeout, this, &StatusBarController::probeTray);
    setTrayProbe([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
    // Gives the menu its placeholder entry before a model is attached.
    rebuildMenu();
}

StatusBarController::~StatusBarController()
{
    // The icon has no parent, so it is deleted here. This runs before the members are destroyed,
    // so the menu it points to is still alive.
    delete m_tray;
}

void StatusBarController::setTrayProbe(std::function<bool()> probe, int intervalMs)
{
    m_probe = std::move(probe);
    m_probeTimer.start(intervalMs);
    probeTray();
}

void StatusBarController::probeTray()
{
    // Must be taken before m_trayAvailable changes, or setShown() would see no difference. An
    // empty probe counts as no tray host.
    const bool before = isIconShown();
    m_trayAvailable = m_probe && m_probe();
    setShown(before);
}

// `before` is the earlier state, not the wanted one. Call this after m_tray or m_trayAvailable has
// its new value.
void StatusBarController::setShown(bool before)
{
    if (isIconShown() != before)
        emit iconShownChanged(isIconShown());
}

void StatusBarController::attach(AppModel* model)
{
    // Without this, attaching the same model twice would run each slot twice per signal.
    for (const QMetaObject::Connection& connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    m_model = model;
    if (model) {
        for (auto signal : {&AppModel::sessionChanged, &AppModel::profileChanged, &AppModel::foldersChanged,
                            &AppModel::tasksChanged, &AppModel::settingsChanged})
            m_modelConnections << connect(model, signal, this, &StatusBarController::scheduleRebuild);
        m_modelConnections << connect(model, &AppModel::taskChanged, this, &StatusBarController::scheduleRebuild);
        // The settings window switches the icon by writing "showStatusBarIcon" and announcing it.
        m_modelConnections << connect(model, &AppModel::settingsChanged, this, &StatusBarController::followPreference);
        m_modelConnections << connect(model, &AppModel::dockSpeedChanged, this,
                                      &StatusBarController::updateButtonTitle);
    }
    // install() also runs when the icon is already there, to refresh the tooltip for the new
    // model.
    if (isVisiblePreference())
        install();
    else
        uninstall();
    rebuildMenu();
}

bool StatusBarController::isVisiblePreference() const
{
    return ShellSettings::showStatusBarIcon(m_defaults);
}

void StatusBarController::setVisible(bool visible)
{
    ShellSettings::setShowStatusBarIcon(m_defaults, visible);
    if (visible)
        install();
    else
        uninstall();
}

void StatusBarController::followPreference()
{
    // Other settings are announced through the same signal; leave the icon alone unless its own
    // setting differs.
    if (isVisiblePreference() == isInstalled())
        return;
    if (isVisiblePreference())
        install();
    else
        uninstall();
}

void StatusBarController::install()
{
    const bool before = isIconShown();
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(BrandIcon::icon());
        m_tray->setToolTip(QStringLiteral("quillmer"));
        // The icon does not take ownership, so the same menu serves again after the icon is
        // removed and reinstalled.
        m_tray->setContextMenu(&m_menu);
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // A plain click; the request for the context menu arrives with another reason and must
            // not raise the window.
            if (reason == QSystemTrayIcon::Trigger)
                showMainWindow();
        });
        m_tray->show();
    }
    updateButtonTitle();
    rebuildMenu();
    setShown(before);
}

void StatusBarController::uninstall()
{
    if (!m_tray)
        return;
    const bool before = isIconShown();
    m_tray->hide();
    delete m_tray;
    // Cleared before setShown(), since isIconShown() and the slots it notifies read this pointer.
    m_tray = nullptr;
    setShown(before);
}

void StatusBarController::updateButtonTitle()
{
    // Without an icon m_title keeps its last value; install() brings it up to date.
    if (!m_tray)
        return;
    m_title = m_model ? StatusSummary::buttonTitle(m_model->tasks()) : QString();
    m_tray->setToolTip(QStringLiteral("quillmer") + m_title);
}

void StatusBarController::scheduleRebuild()
{
    // Restarts a running timer, so the 200 ms count from the last change: changes at 0, 100 and
    // 250 ms give one rebuild at 450 ms.
    m_rebuildTimer.start();
}

void StatusBarController::rebuildMenu()
{
    const bool privacy = m_model && PrivacySource::of(*m_model).isOn();
    QList<StatusMenu::Item> items = StatusMenu::build(m_model, privacy);
    // Unchanged entries keep their actions, which makes repeated calls cheap. The second test lets
    // the first build through.
    if (items == m_items && !m_menu.actions().isEmpty())
        return;
    m_items = std::move(items);
    m_menu.clear();
    for (const StatusMenu::Item& item : std::as_const(m_items)) {
        if (item.separator) {
            m_menu.addSeparator();
            continue;
        }
        QAction* action = m_menu.addAction(PlainText::menuText(item.title));
        action->setEnabled(item.enabled);
        if (item.command != StatusMenu::Command::none) {
            // Copied, because `item` refers into m_items, which the next rebuild replaces.
            const StatusMenu::Command command = item.command;
            connect(action, &QAction::triggered, this, [this, command] { run(command); });
        }
    }
}

void StatusBarController::run(StatusMenu::Command command)
{
    using StatusMenu::Command;
    switch (command) {
    case Command::none:
        return;
    case Command::showMainWindow:
        showMainWindow();
        return;
    case Command::openSettings:
        openSettings();
        return;
    case Command::checkForUpdates:
        checkForUpdates();
        return;
    case Command::togglePrivacyMode:
        togglePrivacyMode();
        return;
    case Command::pauseAll:
        pauseAll();
        return;
    case Command::resumeAll:
        resumeAll();
        return;
    case Command::scanAllFolders:
        scanAllFolders();
        return;
    case Command::refreshProfile:
        refreshProfile();
        return;
    case Command::logout:
        logout();
        return;
    case Command::quit:
        quitApp();
        return;
    }
}

void StatusBarController::showMainWindow()
{
    if (m_windows.showMainWindow)
        m_windows.showMainWindow();
}

void StatusBarController::openSettings()
{
    // The main window comes first so that the settings window is raised last and can be centred
    // over it.
    showMainWindow();
    if (m_windows.openSettings)
        m_windows.openSettings();
}

void StatusBarController::checkForUpdates()
{
    // ShellApp shows the update offer as a box over the main window, so that window is brought up
    // first.
    showMainWindow();
    if (m_model)
        m_model->updatePrompts().checkForUpdates(true);
}

void StatusBarController::togglePrivacyMode()
{
    if (!m_model)
        return;
    Defaults& defaults = m_model->defaults();
    ShellSettings::setPrivacyMode(defaults, !ShellSettings::privacyMode(defaults));
    // Reaches scheduleRebuild() through the attached model, which renames the menu entry.
    m_model->announceSettingsChanged();
    updateButtonTitle();
}

void StatusBarController::pauseAll()
{
    if (!m_model)
        return;
    m_model->pauseAll();
    updateButtonTitle();
}

void StatusBarController::resumeAll()
{
    if (!m_model)
        return;
    m_model->resumeAll();
    updateButtonTitle();
}

void StatusBarController::scanAllFolders()
{
    // scanAllFoldersTask() reads the folder list without a check of its own, so the model must be
    // tested here.
    if (m_model)
        scanAllFoldersTask();
}

void StatusBarController::refreshProfile()
{
    // The returned task is dropped; a QCoro task starts at once and runs on without its handle.
    refreshProfileTask();
}

void StatusBarController::logout()
{
    logoutTask();
}

void StatusBarController::quitApp()
{
    QCoreApplication::quit();
}

QCoro::Task<> StatusBarController::refreshProfileTask()
{
    QPointer<StatusBarController> self(this);
    // Stays with the model the command started on, even if attach() sets another one during the
    // wait.
    QPointer<AppModel> model = m_model;
    if (model)
        co_await model->refreshProfile(true);
    if (self)
        self->updateButtonTitle();
}

QCoro::Task<> StatusBarController::scanAllFoldersTask()
{
    QPointer<StatusBarController> self(this);
    QPointer<AppModel> model = m_model;
    // The folder list as it is now, scanned strictly one after the other.
    const QList<SyncFolder> folders = model->folders();
    for (const SyncFolder& folder : folders) {
        // Tested again for each folder, because the model can be destroyed during the previous
        // scan.
        if (!model)
            co_return;
        co_await model->scanFolder(folder);
    }
    // Once after the last scan, not after each folder.
    if (model)
        model->kickEngine();
    if (self)
        self->updateButtonTitle();
}

QCoro::Task<> StatusBarController::logoutTask()
{
    QPointer<StatusBarController> self(this);
    QPointer<AppModel> model = m_model;
    if (model)
        co_await model->logout();
    if (!self)
        co_return;
    // Runs after the logout has finished, or straight away when there was no model.
    self->showMainWindow();
    self->updateButtonTitle();
}

} // namespace quillmer
