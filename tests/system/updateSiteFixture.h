/*
 * Gives update tests a site they can script and an environment that points at it. A test serves
 * the manifest first and an image after it, because serving a manifest clears what was scripted
 * before; then it runs check(), or takes an update from offer() to skip the check. SetUp starts
 * the server before it reads the address and certificate from it, and TearDown stops it and clears
 * pending deletions while the members are still alive.
 */
#pragma once

#include "peer/peerServer.h"
#include "support/awaitTask.h"
#include "support/tempDir.h"
#include "system/appUpdateService.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace quillmer::test {

// An update site served over HTTPS on loopback by the simulator, and an update environment
// (running version 2.0.9, build 118) that trusts it and keeps its files in a temporary folder.
class UpdateSiteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.listen();
        environment.siteRoot = QUrl(server.baseUrl() + QStringLiteral("/site"));
        environment.localVersion = QStringLiteral("2.0.9");
        environment.localBuild = 118;
        environment.cacheHome = temp.filePath(QStringLiteral("cache"));
        environment.stateHome = temp.filePath(QStringLiteral("state"));
        environment.tempDir = temp.path();
        environment.appDir = temp.filePath(QStringLiteral("opt/quillmer"));
        environment.executableName = QStringLiteral("quillmer");
        // This is a copy of the default configuration, so the simulator's certificate is trusted
        // by this environment and not by the whole process.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificate(server.identity().certificate());
        environment.tls = tls;
        // Counting replaces quitting, so the test process lives on and a test can check how often
        // the updater asked to quit.
        environment.quit = [this] { ++quitCalls; };
    }

    void TearDown() override
    {
        server.stop();
        // Objects passed to deleteLater() wait for an event loop to return to, so their deletion
        // is forced here instead of being left to a later test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    static constexpr const char* manifestPath = "/site/downloads/linux-version.json";

    void serveManifest(const QJsonObject& manifest)
    {
        serveManifestBytes(QJsonDocument(manifest).toJson(QJsonDocument::Compact));
    }

    void serveManifestBytes(const QByteArray& bytes)
    {
        // This drops the image scripts too, so serveImage has to be called after it.
        server.clearScripts();
        server.script("GET", manifestPath, peer::PeerReply::text(200, "application/json", bytes), -1);
    }

    void serveImage(const QByteArray& path, const QByteArray& bytes)
    {
        server.script("GET", path, peer::PeerReply::text(200, "application/gzip", bytes), -1);
    }

    AppUpdateService::CheckResult check() { return await(AppUpdateService::check(environment)); }

    // The path must begin with a slash, as it is appended to the server's address itself, not to
    // "/site". Version 2.1.0 is above the running 2.0.9.
    AppUpdateService::AvailableUpdate offer(const QString& path, std::optional<QString> sha256 = std::nullopt)
    {
        AppUpdateService::AvailableUpdate update;
        update.manifest.version = QStringLiteral("2.1.0");
        update.manifest.dmg_url = path;
        update.manifest.sha256 = sha256;
        update.dmgURL = QUrl(server.baseUrl() + path);
        return update;
    }

    TempDir temp;
    peer::PeerServer server;
    UpdateEnvironment environment;
    int quitCalls = 0;
};

} // namespace quillmer::test
