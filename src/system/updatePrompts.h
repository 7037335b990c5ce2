#pragma once

#include "system/appUpdateService.h"
#include "system/updateEnvironment.h"

#include <QObject>

#include <QCoroTask>

#include <optional>

namespace quillmer {

class UpdatePromptHost;

// The update state the windows show and the self-update as the user meets it: a quiet check
// once per launch, a check on demand, the offer, the download with its progress text and the
// hand-over to the installer, which ends the application. The application model owns one and
// the views observe its properties. GUI thread only.
class UpdatePrompts : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasUpdate READ hasUpdate NOTIFY updateAvailableChanged)
    Q_PROPERTY(bool showUpdatePrompt READ showUpdatePrompt WRITE setShowUpdatePrompt NOTIFY showUpdatePromptChanged)
    Q_PROPERTY(bool updateDownloading READ updateDownloading NOTIFY updateDownloadingChanged)
    Q_PROPERTY(double updateDownloadProgress READ updateDownloadProgress NOTIFY updateDownloadProgressChanged)
    Q_PROPERTY(QString updateBusyMessage READ updateBusyMessageText NOTIFY updateBusyMessageChanged)
    Q_PROPERTY(QString updateCheckMessage READ updateCheckMessageText NOTIFY updateCheckMessageChanged)
    Q_PROPERTY(bool showUpdateCheckResultAlert READ showUpdateCheckResultAlert WRITE setShowUpdateCheckResultAlert
                   NOTIFY showUpdateCheckResultAlertChanged)

public:
    // `host` must outlive this object (the model owning it is the host).
    UpdatePrompts(UpdateEnvironment environment, UpdatePromptHost* host, QObject* parent = nullptr);

    const std::optional<AppUpdateService::AvailableUpdate>& updateAvailable() const { return m_updateAvailable; }
    bool hasUpdate() const { return m_updateAvailable.has_value(); }
    bool showUpdatePrompt() const { return m_showUpdatePrompt; }
    bool updateDownloading() const { return m_updateDownloading; }
    double updateDownloadProgress() const { return m_updateDownloadProgress; }
    const std::optional<QString>& updateBusyMessage() const { return m_updateBusyMessage; }
    const std::optional<QString>& updateCheckMessage() const { return m_updateCheckMessage; }
    bool showUpdateCheckResultAlert() const { return m_showUpdateCheckResultAlert; }
    QString updateBusyMessageText() const { return m_updateBusyMessage.value_or(QString()); }
    QString updateCheckMessageText() const { return m_updateCheckMessage.value_or(QString()); }
    const QString& localVersion() const { return m_environment.localVersion; }
    // Where checks look and which version and build run.
    const UpdateEnvironment& environment() const { return m_environment; }

    // The root view dismisses its alerts through these.
    void setShowUpdatePrompt(bool show);
    void setShowUpdateCheckResultAlert(bool show);

    // Starts the quiet check the first time it is called in this process; later calls do nothing.
    void checkForUpdatesOnLaunch();
    // Checks and presents the result: a quiet check only raises the offer, an interactive one
    // also reports "up to date" and failures and offers to install at once. Does nothing while
    // a download runs.
    QCoro::Task<> checkForUpdates(bool interactive);
    // Downloads, verifies and installs the update on offer; failures go to the host's error
    // message with "更新失败：". Does nothing when there is no offer or a download already runs.
    QCoro::Task<> downloadAndApplyUpdate();

signals:
    void updateAvailableChanged();
    void showUpdatePromptChanged();
    void updateDownloadingChanged();
    void updateDownloadProgressChanged();
    void updateBusyMessageChanged();
    void updateCheckMessageChanged();
    void showUpdateCheckResultAlertChanged();

private:
    void setUpdateAvailable(std::optional<AppUpdateService::AvailableUpdate> update);
    void setUpdateDownloading(bool downloading);
    void setUpdateDownloadProgress(double progress);
    void setUpdateBusyMessage(std::optional<QString> message);
    void setUpdateCheckMessage(std::optional<QString> message);
    void applyCheckResult(const AppUpdateService::CheckResult& result, bool interactive);

    UpdateEnvironment m_environment;
    UpdatePromptHost* m_host;
    std::optional<AppUpdateService::AvailableUpdate> m_updateAvailable;
    bool m_showUpdatePrompt = false;
    bool m_updateDownloading = false;
    double m_updateDownloadProgress = 0;
    std::optional<QString> m_updateBusyMessage;
    std::optional<QString> m_updateCheckMessage;
    bool m_showUpdateCheckResultAlert = false;
    bool m_launchUpdateChecked = false;
};

} // namespace quillmer
