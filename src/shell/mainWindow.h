#pragma once

#include <QMainWindow>

#include <functional>

class QAction;

namespace quillmer {

class AppModel;
class RootView;

// The main window "quillmer" (at least 880 × 560) showing the root view, with the menus
// "quillmer" (update check, settings, quit) and "账号" (profile refresh and sign-out, enabled
// only while signed in).
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `openSettings` shows the settings window.
    MainWindow(AppModel& model, RootView* root, std::function<void()> openSettings, QWidget* parent = nullptr);

    RootView* rootView() const { return m_root; }
    QAction* checkForUpdatesAction() const { return m_checkForUpdates; }
    QAction* settingsAction() const { return m_settings; }
    QAction* quitAction() const { return m_quit; }
    QAction* refreshProfileAction() const { return m_refreshProfile; }
    QAction* logoutAction() const { return m_logout; }

    // Shows, restores and raises this window and gives it the focus.
    void bringToFront();

signals:
    // The window's content appeared (each time the window is shown again).
    void appeared();
    // The user closed the window.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void followSession();

    AppModel& m_model;
    RootView* m_root;
    std::function<void()> m_openSettings;
    QAction* m_checkForUpdates;
    QAction* m_settings;
    QAction* m_quit;
    QAction* m_refreshProfile;
    QAction* m_logout;
};

} // namespace quillmer
