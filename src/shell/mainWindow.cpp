/*
 * Builds the main window with its two menus and forwards their actions to the model, the settings
 * callback or the application. The model's session signal decides, through followSession(),
 * whether the account actions are enabled. Show and close events are turned into signals, so an
 * owner can follow the window without subclassing it.
 */
#include "shell/mainWindow.h"

#include "app/appModel.h"
#include "shell/brandIcon.h"
#include "shell/rootView.h"
#include "system/updatePrompts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>

namespace quillmer {

MainWindow::MainWindow(AppModel& model, RootView* root, std::function<void()> openSettings, QWidget* parent)
    : QMainWindow(parent)
    , m_model(model)
    , m_root(root)
    , m_openSettings(std::move(openSettings))
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("quillmer"));
    setWindowIcon(BrandIcon::icon());
    setMinimumSize(880, 560);
    resize(1080, 680);
    // This makes the window the owner of the root view; m_root merely points to it.
    setCentralWidget(root);

    QMenu* app = menuBar()->addMenu(QStringLiteral("quillmer"));
    app->setObjectName(QStringLiteral("appMenu"));
    m_checkForUpdates = app->addAction(QStringLiteral("检查更新…"));
    connect(m_checkForUpdates, &QAction::triggered, this, [this] {
        bringToFront();
        m_model.updatePrompts().checkForUpdates(true);
    });
    m_settings = app->addAction(QStringLiteral("设置…"));
    m_settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_settings->setMenuRole(QAction::NoRole);
    connect(m_settings, &QAction::triggered, this, [this] {
        if (m_openSettings)
            m_openSettings();
    });
    app->addSeparator();
    m_quit = app->addAction(QStringLiteral("退出 quillmer"));
    m_quit->setShortcut(QKeySequence::Quit);
    m_quit->setMenuRole(QAction::NoRole);
    // Queued, so the quit runs from the event loop after the menu's trigger has returned, not
    // inside it.
    connect(m_quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    QMenu* account = menuBar()->addMenu(QStringLiteral("账号"));
    account->setObjectName(QStringLiteral("accountMenu"));
    m_refreshProfile = account->addAction(QStringLiteral("刷新同步配置"));
    m_refreshProfile->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    connect(m_refreshProfile, &QAction::triggered, this, [this] { m_model.refreshProfile(true); });
    account->addSeparator();
    m_logout = account->addAction(QStringLiteral("退出登录"));
    connect(m_logout, &QAction::triggered, this, [this] { m_model.logout(); });

    connect(&model, &AppModel::sessionChanged, this, &MainWindow::followSession);
    // Actions start out enabled, so the current session state is applied once by hand; both
    // account actions must exist by now.
    followSession();
}

void MainWindow::followSession()
{
    const bool signedIn = m_model.isLoggedIn();
    m_refreshProfile->setEnabled(signedIn);
    m_logout->setEnabled(signedIn);
}

void MainWindow::bringToFront()
{
    // Clears only the minimised flag, so a maximised window comes back maximised.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore from minimised, and
    // are not reported.
    if (!event->spontaneous())
        emit appeared();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    // A refused close leaves the window open, so it is not reported.
    if (event->isAccepted())
        emit closed();
}

} // namespace quillmer
