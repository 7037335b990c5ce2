#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

#include <optional>

namespace quillmer::test {

// A file manager on the test's session bus: it owns org.freedesktop.FileManager1 on a connection
// of its own and holds each ShowItems call unanswered until the test answers it, so a caller
// that waits for the answer is caught waiting.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    FakeFileManager();
    ~FakeFileManager() override;

    // Whether the name is ours; waits up to `timeoutMs` for the processes ahead in the queue.
    bool waitForName(int timeoutMs = 60000);
    // Answers the oldest unanswered call: an empty reply, or an error.
    void answer(bool succeed);

    QList<QStringList> shownItems;
    QList<QDBusMessage> unanswered;

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId, const QDBusMessage& message);

private:
    QString m_connectionName;
    std::optional<QDBusConnection> m_bus;
};

} // namespace quillmer::test
