#pragma once

#include "shell/statusMenu.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoroTask>

#include <functional>
#include <memory>

class QSystemTrayIcon;

namespace quillmer {

class AppModel;
class Defaults;

// The client's icon in the desktop's tray and its menu. The menu is rebuilt from the model when
// it is about to open and also whenever the model changes (some tray hosts never say that a
// menu opens); a click on the icon shows the main window. Linux trays show no text beside the
// icon, so the upload speed goes into the tooltip. The model is held weakly and attached by the
// entry when the main window first shows; until then the menu holds "未就绪". Once attached, the
// icon follows the "showStatusBarIcon" setting whenever the model announces a settings change.
class StatusBarController : public QObject {
    Q_OBJECT
public:
    struct Windows {
        // Shows and raises the main window (only that one).
        std::function<void()> showMainWindow;
        // Shows and raises the settings window.
        std::function<void()> openSettings;
    };

    // `defaults` holds "showStatusBarIcon" and outlives the controller.
    StatusBarController(Defaults& defaults, Windows windows, QObject* parent = nullptr);
    ~StatusBarController() override;

    // Holds the model and shows the icon when the setting allows it, else hides it (without
    // writing the setting). Attaching again replaces the model.
    void attach(AppModel* model);
    // Writes "showStatusBarIcon" and shows or hides the icon.
    void setVisible(bool visible);
    // Shows or hides the icon as "showStatusBarIcon" says; an attached controller does this
    // whenever the model announces a settings change.
    void followPreference();
    bool isVisiblePreference() const;

    bool isInstalled() const { return m_tray != nullptr; }
    // Installed, and a tray host is there to show it: the user can reach the client through it.
    bool isIconShown() const { return m_tray && m_trayAvailable; }
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    QMenu& menu() { return m_menu; }
    const QList<StatusMenu::Item>& menuItems() const { return m_items; }
    // The speed text the tooltip carries after "quillmer".
    const QString& title() const { return m_title; }

    void updateButtonTitle();
    void rebuildMenu();

    // How the controller learns whether a tray host runs (default: Qt's own answer), asked every
    // `interval` and at once.
    void setTrayProbe(std::function<bool()> probe, int intervalMs = 2000);

    // The menu's commands.
    void showMainWindow();
    void openSettings();
    void checkForUpdates();
    void togglePrivacyMode();
    void pauseAll();
    void resumeAll();
    void scanAllFolders();
    void refreshProfile();
    void logout();
    void quitApp();

signals:
    // isIconShown() changed: the icon was installed or removed, or the tray host came or went.
    void iconShownChanged(bool shown);

private:
    void install();
    void uninstall();
    void scheduleRebuild();
    void probeTray();
    void run(StatusMenu::Command command);
    void setShown(bool before);
    QCoro::Task<> refreshProfileTask();
    QCoro::Task<> logoutTask();
    QCoro::Task<> scanAllFoldersTask();

    Defaults& m_defaults;
    Windows m_windows;
    QPointer<AppModel> m_model;
    QMenu m_menu;
    QSystemTrayIcon* m_tray = nullptr;
    QList<StatusMenu::Item> m_items;
    QString m_title;
    QTimer m_rebuildTimer;
    QTimer m_probeTimer;
    std::function<bool()> m_probe;
    bool m_trayAvailable = false;
    QList<QMetaObject::Connection> m_modelConnections;
};

} // namespace quillmer
