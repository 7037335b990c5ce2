/*
 * Wires the client together: the desktop hooks go into the environment, the model takes the
 * environment, and the main window, dock tile and tray controller are built after it. Closing a
 * window and losing the tray icon both lead to a check that the user still has a window or an icon
 * to reach. Settings windows are made on demand and replaced on reopening, while the main window
 * lives as long as the shell. Teardown runs the other way round, with the model last.
 */
#include "shell/shellApp.h"

#include "app/appModel.h"
#include "shell/mainWindow.h"
#include "shell/settingsWindow.h"
#include "shell/statusBarController.h"
#include "shell/windowTitleDockTile.h"
#include "system/appNotify.h"
#include "ui/kit/dialogAnswer.h"
#include "ui/kit/plainText.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace quillmer {

namespace {

// A window-modal alert over the main window whose text is shown as written.
QMessageBox* plainAlert(QWidget* parent, const QString& title, const QString& message)
{
    auto* box = new QMessageBox(parent);
    box->setWindowTitle(title);
    PlainText::makePlain(*box);
    box->setText(message);
    return box;
}

// The update offer over the main window; true when `accept` was chosen. The box goes with the
// main window, which counts as "later".
QCoro::Task<bool> offerUpdate(QWidget* parent, QString title, QString message, QString accept, QString later)
{
    // Held weakly: the box is a child of the main window and can be deleted with it during the
    // wait below.
    const QPointer<QMessageBox> box = plainAlert(parent, title, message);
    box->setObjectName(QStringLiteral("updateOffer"));
    box->setIcon(QMessageBox::Information);
    QPushButton* yes = box->addButton(accept, QMessageBox::AcceptRole);
    QPushButton* no = box->addButton(later, QMessageBox::RejectRole);
    box->setDefaultButton(yes);
    box->setEscapeButton(no);
    QDialog* asked = box.data();
    co_await DialogAnswer::ask(asked);
    if (!box)
        co_return false;
    // Read before the box is scheduled for deletion. Escape counts as the `no` button, so it gives
    // false.
    const bool accepted = box->clickedButton() == yes;
    box->deleteLater();
    co_return accepted;
}

} // namespace

ShellApp::ShellApp(AppEnvironment environment, RootView::Screens screens, SettingsWindow::Hooks settings)
{
    // Qt would otherwise quit with the last window even while the tray icon is shown;
    // windowClosed() decides instead.
    QApplication::setQuitOnLastWindowClosed(false);
    // Queued, so the quit runs from the event loop after the caller has returned.
    m_quit = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };
    // A reference into `environment`, so the hooks must be filled before it is moved into the
    // model. The lambdas look up m_mainWindow when called, since it is created further down.
    SystemHooks& hooks = environment.hooks;
    hooks.activateMainWindow = [this] { showMainWindow(); };
    hooks.presentSystemAlert = [this](const QString& title, const QString& message) {
        QMessageBox* box = plainAlert(m_mainWindow.get(), title, message);
        box->setObjectName(QStringLiteral("systemAlert"));
        box->setIcon(QMessageBox::Information);
        box->addButton(QStringLiteral("好"), QMessageBox::AcceptRole);
        // open() returns at once and no pointer is kept, so the box has to free itself when
        // closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    hooks.confirmUpdate = [this](const QString& title, const QString& message, const QString& accept,
                                 const QString& later) {
        return offerUpdate(m_mainWindow.get(), title, message, accept, later);
    };
    m_model = std::make_unique<AppModel>(std::move(environment));
    m_settingsHooks = std::move(settings);

    auto* root = new RootView(*m_model, std::move(screens));
    m_mainWindow = std::make_unique<MainWindow>(*m_model, root, [this] { openSettings(); });
    connect(m_mainWindow.get(), &MainWindow::appeared, this, &ShellApp::mainWindowAppeared);
    connect(m_mainWindow.get(), &MainWindow::closed, this, &ShellApp::windowClosed);
    m_dockTile = std::make_unique<WindowTitleDockTile>(m_mainWindow.get());
    AppNotify::setDockTile(m_dockTile.get());

    StatusBarController::Windows windows;
    windows.showMainWindow = [this] { showMainWindow(); };
    windows.openSettings = [this] { openSettings(); };
    m_statusBar = std::make_unique<StatusBarController>(m_model->defaults(), windows);
    connect(m_statusBar.get(), &StatusBarController::iconShownChanged, this, &ShellApp::iconShownChanged);
}

ShellApp::~ShellApp()
{
    // The windows observe the model: they go first.
    AppNotify::setDockTile(nullptr);
    m_dockTile.reset();
    // The controller keeps a reference to the model's defaults, so it must go before the model.
    m_statusBar.reset();
    m_mainWindow.reset();
    m_settingsWindow.reset();
    m_model.reset();
}

void ShellApp::placeOverMainWindow(QWidget& window) const
{
    // Centred over the main window while it is on screen, else over the screen; kept within
    // the screen's free area.
    const QScreen* screen = m_mainWindow->isVisible() ? m_mainWindow->screen() : QGuiApplication::primaryScreen();
    const QRect over = m_mainWindow->isVisible() ? m_mainWindow->frameGeometry() : screen->availableGeometry();
    // A window not yet resized opens at its size hint.
    const QSize size = window.testAttribute(Qt::WA_Resized) ? window.size() : window.sizeHint();
    // A hint below the minimum is raised to it: 500 × 400 with a minimum of 640 × 420 becomes 640
    // × 420.
    QRect placed(QPoint(0, 0), size.expandedTo(window.minimumSize()));
    placed.moveCenter(over.center());
    const QRect free = screen->availableGeometry();
    // With a free area from 0 to 1919 and a width of 640, a left edge of 1500 is pulled back to
    // 1279. For a window wider than the area, std::max keeps the upper bound from falling below
    // the lower one, and the left edge stays on screen.
    placed.moveLeft(std::clamp(placed.left(), free.left(), std::max(free.left(), free.right() - placed.width())));
    placed.moveTop(std::clamp(placed.top(), free.top(), std::max(free.top(), free.bottom() - placed.height())));
    window.move(placed.topLeft());
}

void ShellApp::showMainWindow()
{
    m_mainWindow->bringToFront();
}

void ShellApp::buildSettingsWindow()
{
    // The window closed before goes (its panes' coroutines still under way check that they are).
    m_settingsWindow = std::make_unique<SettingsWindow>(*m_model, false, nullptr, m_settingsHooks);
    connect(m_settingsWindow.get(), &SettingsWindow::closed, this, &ShellApp::windowClosed);
}

SettingsWindow& ShellApp::settingsWindow()
{
    // A hidden window is returned as it is. Don't keep the reference across openSettings(), which
    // replaces a hidden window.
    if (!m_settingsWindow)
        buildSettingsWindow();
    return *m_settingsWindow;
}

void ShellApp::openSettings()
{
    // A minimized window still counts as visible in Qt, so it is kept and restored below. Placing
    // happens just for a new window; an open one stays where the user moved it.
    if (!m_settingsWindow || !m_settingsWindow->isVisible()) {
        buildSettingsWindow();
        placeOverMainWindow(*m_settingsWindow);
    }
    if (m_settingsWindow->isMinimized())
        m_settingsWindow->setWindowState(m_settingsWindow->windowState() & ~Qt::WindowMinimized);
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

bool ShellApp::anyWindowShown() const
{
    return m_mainWindow->isVisible() || (m_settingsWindow && m_settingsWindow->isVisible());
}

void ShellApp::windowClosed()
{
    // Asked once the closing window is hidden.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Evaluated when the queued call runs, so a window opened in the meantime keeps the
            // client alive.
            if (!anyWindowShown() && !m_statusBar->isIconShown() && m_quit)
                m_quit();
        },
        Qt::QueuedConnection);
}

void ShellApp::mainWindowAppeared()
{
    m_statusBar->attach(m_model.get());
    // The speed badge is written from the first appearance of the main window on.
    AppNotify::markDockReady();
    m_model->refreshDockBadge();
}

void ShellApp::iconShownChanged(bool shown)
{
    if (!shown && !anyWindowShown())
        showMainWindow();
}

} // namespace quillmer
