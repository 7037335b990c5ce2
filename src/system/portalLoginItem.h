#pragma once

#include "system/loginItemService.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace quillmer {

class Defaults;

// Registration through the XDG desktop portal: org.freedesktop.portal.Background's
// RequestBackground with "autostart" asks the desktop to start the client at login. The portal
// answers on a request object once the user has decided; each call is a coroutine awaiting that
// answer (up to a minute) on the caller's event loop, as the keyring calls do. The portal
// cannot be asked afterwards whether it still holds the registration: its grant is kept in the
// defaults under "launchAtLoginPortal", and what the grant left behind is read again on every
// status: the autostart entry the portal wrote in `autostartDir` (the first one whose "Exec="
// starts the command line's program, our own fallback entry left out), remembered under
// "launchAtLoginPortalEntry" once seen. That entry gone or switched off in the desktop's
// settings is `notRegistered`; a grant whose entry was never seen is `unverifiable`. Without a
// portal on the session bus the status is `notFound`.
class PortalLoginItem : public QObject, public LoginItemService {
    Q_OBJECT
public:
    PortalLoginItem(Defaults& defaults, QStringList commandLine, QString autostartDir,
                    QString service = QStringLiteral("org.freedesktop.portal.Desktop"),
                    QDBusConnection bus = QDBusConnection::sessionBus(),
                    std::chrono::milliseconds answerTimeout = std::chrono::seconds(60));

    QCoro::Task<Status> status() const override;
    QCoro::Task<bool> registerMainApp() override;
    QCoro::Task<> unregisterMainApp() override;

signals:
    void answered();

private slots:
    void onResponse(uint response, const QVariantMap& results);

private:
    QCoro::Task<bool> portalAnswers() const;
    // The status a grant stands for now, from the entry it left (read off the GUI thread).
    QCoro::Task<Status> grantedStatus() const;
    // The request's results when the portal granted it; none when it refused, did not answer
    // or is not there. One request at a time: the answer is kept in `m_answer`.
    QCoro::Task<std::optional<QVariantMap>> requestBackground(bool autostart);

    Defaults& m_defaults;
    QStringList m_commandLine;
    QString m_autostartDir;
    QString m_service;
    QDBusConnection m_bus;
    std::chrono::milliseconds m_answerTimeout;
    std::optional<std::pair<uint, QVariantMap>> m_answer;
};

} // namespace quillmer
