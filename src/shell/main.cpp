// The client's entry: one application model, the main window, the settings window and the tray
// icon; then the event loop.
#include "platform/mountWork.h"
#include "shell/appLocale.h"
#include "shell/paletteMender.h"
#include "shell/quitSequence.h"
#include "shell/shellApp.h"
#include "system/appUpdateService.h"

#include <QApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <cstdio>

namespace {

using quillmer::AppEnvironment;

// A try-out against a local platform (the simulator that scripts/run starts) names its
// certificate and, optionally, an update site in the environment; the client then trusts that
// certificate beside the system's.
AppEnvironment environmentFromProcess()
{
    AppEnvironment environment;
    const QString caFile = qEnvironmentVariable("QUILLMER_EXTRA_CA_FILE");
    std::optional<QSslConfiguration> tls;
    if (!caFile.isEmpty()) {
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(caFile);
        if (certificates.isEmpty()) {
            std::fprintf(stderr, "quillmer: no certificate in %s\n", qPrintable(caFile));
        } else {
            tls = QSslConfiguration::defaultConfiguration();
            tls->addCaCertificates(certificates);
            environment.controlPlaneTls = tls;
        }
    }
    const QString updateSite = qEnvironmentVariable("QUILLMER_UPDATE_SITE");
    if (!updateSite.isEmpty() || tls) {
        quillmer::UpdateEnvironment update = quillmer::UpdateEnvironment::fromBuild();
        if (!updateSite.isEmpty())
            update.siteRoot = QUrl(updateSite);
        update.tls = tls;
        environment.update = update;
    }
    return environment;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillmer"));
    QApplication::setOrganizationDomain(QStringLiteral("vantoq.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.vantoq.quillmer"));
    if (!quillmer::AppLocale::apply(app))
        std::fprintf(stderr, "quillmer: Qt's Chinese translation is missing (install qt6-translations-l10n)\n");

    // The desktop's placeholder and link colours, which many labels take as their tones, made
    // readable at 4.5:1 on its window and list backgrounds, now and after every palette change.
    new quillmer::PaletteMender(app);

    // An update install cut short (power lost, killed) may have left its staging copies; they
    // are removed in the background, on the mount of the client's folder.
    static constexpr quillmer::MountWork::Lane cleanupLane{"interrupted install", 1};
    const quillmer::UpdateEnvironment update = quillmer::UpdateEnvironment::fromBuild();
    quillmer::MountWork::run<bool>(
        cleanupLane, {update.appDir},
        [update] {
            quillmer::AppUpdateService::removeInterruptedInstall(update);
            return true;
        },
        [](std::optional<bool>) {});

    quillmer::QuitSequence::install();
    int exitCode = 0;
    {
        quillmer::ShellApp shell(environmentFromProcess());
        shell.showMainWindow();
        exitCode = app.exec();
    }
    quillmer::QuitSequence::finish(exitCode, quillmer::Defaults::standard());
    return exitCode;
}
