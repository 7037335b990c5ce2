#pragma once

#include "api/macSyncAPI.h"
#include "peer/controlPlane.h"
#include "peer/peerServer.h"
#include "support/awaitTask.h"

#include <QCoreApplication>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <memory>

namespace quillmer::test {

// A control-plane simulator over HTTPS on loopback with the demo account, and a client that
// trusts the simulator's certificate.
class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.listen();
        plane.addAccount(peer::ControlPlane::demoAccount());
        api = std::make_unique<MacSyncAPI>(server.baseUrl());
        api->setTlsConfiguration(trusting());
        token = plane.issueToken(QStringLiteral("demo"));
    }

    void TearDown() override
    {
        // The network library closes its connections with deferred deletes; let them run so
        // nothing of a connection outlives the test.
        api.reset();
        server.stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    QSslConfiguration trusting() const
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificate(server.identity().certificate());
        return tls;
    }

    template <class T>
    T run(QCoro::Task<T> task)
    {
        return test::await(std::move(task));
    }

    // The description of the error the task fails with; "<no error>" when it succeeds.
    template <class T>
    QString failure(QCoro::Task<T> task)
    {
        try {
            test::await(std::move(task));
        } catch (const Error& e) {
            return e.description();
        }
        return QStringLiteral("<no error>");
    }

    void script(const QByteArray& method, const QByteArray& path, int status, const QByteArray& body)
    {
        server.script(method, path, peer::PeerReply::text(status, "application/json", body));
    }

    peer::PeerServer server;
    peer::ControlPlane plane{server};
    std::unique_ptr<MacSyncAPI> api;
    QString token;
};

} // namespace quillmer::test
