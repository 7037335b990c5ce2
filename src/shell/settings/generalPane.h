#pragma once

#include "system/launchAtLogin.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QPushButton;
class QProgressBar;

namespace quillmer {

class AppModel;
class FormLabel;

// The general section of the settings window: this machine's preferences. Launch at login (the
// switch shows what the desktop reports after each attempt, with the hint and the last error),
// the tray icon, privacy mode, the upload-done notification, the speed in the window title and
// tray tooltip (the Dock badge's stand-in), the running version and an update check. Buttons
// that open the desktop's settings show only where such settings can be started.
class GeneralPane : public QWidget {
    Q_OBJECT
public:
    GeneralPane(AppModel& model, LaunchAtLogin::Setup launchSetup, QWidget* parent = nullptr);

    // The window appeared: launch at login is read again (asking the desktop takes a moment, so
    // it is read only while the window shows).
    QCoro::Task<> appear();

    // "v<version> (<build>)", the build as a plain decimal integer.
    static QString versionText(const QString& version, qint64 build);
    // "从 <host> 检查新版本；确认后自动下载并替换本应用后重启。"
    static QString updateSiteCaption(const QString& host);

    QCheckBox* launchToggle() const { return m_launch; }
    QCheckBox* statusIconToggle() const { return m_statusIcon; }
    QCheckBox* privacyToggle() const { return m_privacy; }
    QCheckBox* notifyToggle() const { return m_notify; }
    QCheckBox* dockSpeedToggle() const { return m_dockSpeed; }
    FormLabel* launchHint() const { return m_launchHint; }
    FormLabel* launchError() const { return m_launchError; }
    QPushButton* updateButton() const { return m_update; }
    QProgressBar* updateIndicator() const { return m_updateIndicator; }

private:
    // Asks the desktop; the switch stays disabled until it has answered, so one change runs at
    // a time.
    QCoro::Task<> setLaunchAtLogin(bool on);
    void refreshToggles();
    void refreshUpdate();

    AppModel& m_model;
    LaunchAtLogin::Setup m_launchSetup;
    QCheckBox* m_launch;
    FormLabel* m_launchHint;
    FormLabel* m_launchError;
    QCheckBox* m_statusIcon;
    QCheckBox* m_privacy;
    QCheckBox* m_notify;
    QCheckBox* m_dockSpeed;
    QPushButton* m_update;
    QProgressBar* m_updateIndicator;
    FormLabel* m_updateMessage;
};

} // namespace quillmer
