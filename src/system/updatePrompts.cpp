/*
 * Drives the self-update as the user meets it: a check, an offer, then download and install. State
 * is published through setters that signal only when a value really changes. A launch check raises
 * a prompt flag, while an interactive one asks through the host and goes straight on to the
 * download. The download works on the update that applyCheckResult() stored, so a check must have
 * found one first. The coroutines test a QPointer to this object after waiting, since it may be
 * destroyed meanwhile.
 */
#include "system/updatePrompts.h"

#include "base/errorText.h"
#include "system/updatePromptHost.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace quillmer {

using AppUpdateService::AvailableUpdate;
using AppUpdateService::CheckResult;

namespace {

QString downloadingText(const QString& version)
{
    return QStringLiteral("正在下载 v") + version + QStringLiteral("…");
}

} // namespace

UpdatePrompts::UpdatePrompts(UpdateEnvironment environment, UpdatePromptHost* host, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_host(host)
{
}

void UpdatePrompts::setShowUpdatePrompt(bool show)
{
    if (m_showUpdatePrompt == show)
        return;
    m_showUpdatePrompt = show;
    emit showUpdatePromptChanged();
}

void UpdatePrompts::setShowUpdateCheckResultAlert(bool show)
{
    if (m_showUpdateCheckResultAlert == show)
        return;
    m_showUpdateCheckResultAlert = show;
    emit showUpdateCheckResultAlertChanged();
}

void UpdatePrompts::setUpdateAvailable(std::optional<AvailableUpdate> update)
{
    if (m_updateAvailable == update)
        return;
    m_updateAvailable = std::move(update);
    emit updateAvailableChanged();
}

void UpdatePrompts::setUpdateDownloading(bool downloading)
{
    if (m_updateDownloading == downloading)
        return;
    m_updateDownloading = downloading;
    emit updateDownloadingChanged();
}

void UpdatePrompts::setUpdateDownloadProgress(double progress)
{
    if (m_updateDownloadProgress == progress)
        return;
    m_updateDownloadProgress = progress;
    emit updateDownloadProgressChanged();
}

void UpdatePrompts::setUpdateBusyMessage(std::optional<QString> message)
{
    if (m_updateBusyMessage == message)
        return;
    m_updateBusyMessage = std::move(message);
    emit updateBusyMessageChanged();
}

void UpdatePrompts::setUpdateCheckMessage(std::optional<QString> message)
{
    if (m_updateCheckMessage == message)
        return;
    m_updateCheckMessage = std::move(message);
    emit updateCheckMessageChanged();
}

void UpdatePrompts::checkForUpdatesOnLaunch()
{
    if (m_launchUpdateChecked)
        return;
    // Set before the check starts, so a launch check that fails is not repeated by a later call.
    m_launchUpdateChecked = true;
    checkForUpdates(false);
}

QCoro::Task<> UpdatePrompts::checkForUpdates(bool interactive)
{
    // A check would clear the busy message that the running download is showing.
    if (m_updateDownloading)
        co_return;
    if (interactive) {
        setUpdateCheckMessage(std::nullopt);
        setShowUpdateCheckResultAlert(false);
        setUpdateBusyMessage(QStringLiteral("正在检查更新…"));
        if (m_host)
            m_host->activateMainWindow();
    }
    QPointer<UpdatePrompts> self(this);
    // Copied into the coroutine's frame, so what the check was given outlives this object and its
    // m_environment.
    const UpdateEnvironment environment = m_environment;
    const CheckResult result = co_await AppUpdateService::check(environment);
    if (!self)
        co_return;
    setUpdateBusyMessage(std::nullopt);
    applyCheckResult(result, interactive);
    // Handlers connected directly to the signals sent by applyCheckResult() have run by now, and
    // one of them may have deleted this object.
    if (!self || !interactive || result.kind != CheckResult::Kind::available)
        co_return;

    const AvailableUpdate& update = *result.update;
    if (m_host) {
        m_host->activateMainWindow();
        // With 1.2 installed and 1.3 offered, the text opens with "v1.2 → v1.3", followed by the
        // release notes and the warning that the application restarts itself.
        const QString message = u'v' + m_environment.localVersion + QStringLiteral(" → v") + update.manifest.version
            + QStringLiteral("\n\n") + update.notes()
            + QStringLiteral("\n\n将自动下载安装包并替换当前应用，完成后自动重启。");
        // confirmUpdate() takes references, so the texts are locals of the coroutine, which keeps
        // them alive while the alert is open.
        const QString title = QStringLiteral("发现新版本");
        const QString accept = QStringLiteral("立即更新");
        const QString later = QStringLiteral("稍后");
        const bool accepted = co_await m_host->confirmUpdate(title, message, accept, later);
        // The owner may be gone when the alert answers.
        if (self && accepted)
            co_await downloadAndApplyUpdate();
    }
}

// Stores what a check found and chooses how to show it. Being up to date withdraws an update found
// earlier; an unreachable site leaves it in place, as a failed check says nothing about it. Both
// outcomes stay silent unless the user asked.
void UpdatePrompts::applyCheckResult(const CheckResult& result, bool interactive)
{
    switch (result.kind) {
    case CheckResult::Kind::available:
        setUpdateAvailable(result.update);
        // After an interactive check, checkForUpdates() makes the offer itself, so raising the
        // prompt flag too would ask twice.
        if (interactive)
            setUpdateCheckMessage(QStringLiteral("发现新版本 v") + result.update->manifest.version);
        else
            setShowUpdatePrompt(true);
        return;
    case CheckResult::Kind::upToDate: {
        setUpdateAvailable(std::nullopt);
        if (!interactive)
            return;
        const QString text = QStringLiteral("已是最新版本（v") + m_environment.localVersion + QStringLiteral("）");
        setUpdateCheckMessage(text);
        if (m_host)
            m_host->presentSystemAlert(QStringLiteral("检查更新"), text);
        return;
    }
    case CheckResult::Kind::unreachable: {
        if (!interactive)
            return;
        const QString text = QStringLiteral("无法检查更新：") + result.message;
        setUpdateCheckMessage(text);
        if (m_host)
            m_host->presentSystemAlert(QStringLiteral("检查更新"), text);
        return;
    }
    }
}

QCoro::Task<> UpdatePrompts::downloadAndApplyUpdate()
{
    // A second download of the same version would write the same cache file at the same time.
    if (!m_updateAvailable || m_updateDownloading)
        co_return;
    // Copied, because a check that was already under way may replace m_updateAvailable during the
    // waits below.
    const AvailableUpdate update = *m_updateAvailable;
    const QString version = update.manifest.version;
    setShowUpdatePrompt(false);
    // Set before the first wait, so that a second call finds the flag and returns.
    setUpdateDownloading(true);
    setUpdateDownloadProgress(0);
    setUpdateBusyMessage(downloadingText(version));
    setUpdateCheckMessage(std::nullopt);

    QPointer<UpdatePrompts> self(this);
    // Holds the guarded pointer instead of `this`, so a late progress report after the object is
    // gone does nothing.
    std::function<void(double)> onProgress = [self, version](double fraction) {
        if (!self)
            return;
        self->setUpdateDownloadProgress(fraction);
        // The percentage is cut, not rounded: a fraction of 0.999 shows as 99%.
        self->setUpdateBusyMessage(downloadingText(version) + u' ' + QString::number(int(fraction * 100)) + u'%');
    };
    const UpdateEnvironment environment = m_environment;
    QString imagePath;
    std::exception_ptr failure;
    try {
        imagePath = co_await AppUpdateService::download(update, onProgress, environment);
    } catch (...) {
        // Kept for later, so that a failed download and a failed install start share one report
        // and one reset of the busy state.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        setUpdateBusyMessage(QStringLiteral("准备安装并重启…"));
        // Asking mv what it can do starts a process and waits for it: not on the GUI thread.
        const auto check = [environment] { return AppUpdateService::canSwapDirectories(environment); };
        QFuture<bool> checking = QtConcurrent::run(check);
        const bool canSwap = co_await checking;
        if (!self)
            co_return;
        try {
            // Runs only after a download that did not throw, so imagePath has been set.
            AppUpdateService::applyAndRelaunch(imagePath, m_environment, canSwap);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure && m_host)
        m_host->reportError(QStringLiteral("更新失败：") + errorText(failure));
    // Reached after success and failure alike. A failure leaves m_updateAvailable as it is, so the
    // same update can be tried again without another check.
    setUpdateDownloading(false);
    setUpdateBusyMessage(std::nullopt);
}

} // namespace quillmer
