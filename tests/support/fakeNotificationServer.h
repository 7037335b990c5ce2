#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace quillmer::test {

// A notification server as a desktop runs one, on the test's session bus: it owns
// org.freedesktop.Notifications on a connection of its own, answers GetCapabilities and records
// every Notify. Test processes that run at once share the bus, so each waits its turn for the
// name (queued, never taken from another).
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    FakeNotificationServer();
    ~FakeNotificationServer() override;

    // Whether the name is ours; waits up to `timeoutMs` for the processes ahead in the queue.
    bool waitForName(int timeoutMs = 60000);

    // What GetCapabilities answers.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup")};
    QList<Call> calls;
    int capabilityQuestions = 0;

public slots:
    QStringList GetCapabilities();
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);

private:
    QString m_connectionName;
    std::optional<QDBusConnection> m_bus;
};

} // namespace quillmer::test
