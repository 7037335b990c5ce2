#pragma once

#include "app/appEnvironment.h"
#include "shell/rootView.h"
#include "shell/settingsWindow.h"

#include <QObject>

#include <functional>
#include <memory>

namespace quillmer {

class AppModel;
class MainWindow;
class StatusBarController;
class WindowTitleDockTile;

// The top of the client: the one application model, the main window with its root view, the
// settings window and the tray icon. The client never runs with neither a window nor an icon:
// closing the last window quits unless the tray shows the icon, and when the icon goes (the
// setting is switched off, or the tray host exits) while no window is open, the main window
// comes back.
class ShellApp : public QObject {
    Q_OBJECT
public:
    // Fills the desktop hooks of `environment` (alerts, window activation) and starts the model.
    // `settings` is what the settings window takes from outside the shell.
    explicit ShellApp(AppEnvironment environment, RootView::Screens screens = {}, SettingsWindow::Hooks settings = {});
    ~ShellApp() override;

    AppModel& model() { return *m_model; }
    MainWindow& mainWindow() { return *m_mainWindow; }
    // The settings window of its own: the one open, else the one last opened, else a new one.
    SettingsWindow& settingsWindow();
    StatusBarController& statusBar() { return *m_statusBar; }

    void showMainWindow();
    // Brings the open settings window forward; when none is open, opens a new one, so every
    // opening starts fresh (account section, the stored address, no messages).
    void openSettings();
    // What ends the client (default: the event loop's quit); tests watch it.
    void setQuit(std::function<void()> quit) { m_quit = std::move(quit); }

private:
    bool anyWindowShown() const;
    // A window was closed: without another window or the icon, nothing would be left to reach.
    void windowClosed();
    // Moves `window` (about to be shown) to the middle of the main window, within the screen.
    void placeOverMainWindow(QWidget& window) const;
    void mainWindowAppeared();
    void iconShownChanged(bool shown);

    // A new settings window in place of the previous one.
    void buildSettingsWindow();

    std::unique_ptr<AppModel> m_model;
    SettingsWindow::Hooks m_settingsHooks;
    std::unique_ptr<SettingsWindow> m_settingsWindow;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<StatusBarController> m_statusBar;
    std::unique_ptr<WindowTitleDockTile> m_dockTile;
    std::function<void()> m_quit;
};

} // namespace quillmer
