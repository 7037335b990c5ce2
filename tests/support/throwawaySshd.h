#pragma once

#include "support/tempDir.h"

#include <QProcess>
#include <QString>

namespace quillmer::test {

// The name of the user running this process.
QString currentUser();

// Generates in `dir` an ed25519 host key "host_key" and a client key "client_key", both without
// a passphrase, and lets the client key log in ("authorized_keys"). Throws when ssh-keygen fails.
void makeSshKeys(const QString& dir);

// A private sshd on 127.0.0.1 for tests that run the real rsync over ssh.
//
// It has its own host key and accepts one client key; it listens on a free port and runs as the
// current user's sshd (key login only). ssh reads its configuration and known hosts from the real
// account's home, whatever $HOME says, so the fixture also writes an `ssh` wrapper that adds the
// client key and a private known-hosts file; put sshWrapperDir() first on PATH (see PathPrefix)
// and rsync's "-e ssh ..." goes through it. Construction throws when sshd cannot be started.
class ThrowawaySshd {
public:
    ThrowawaySshd();
    ~ThrowawaySshd();
    ThrowawaySshd(const ThrowawaySshd&) = delete;
    ThrowawaySshd& operator=(const ThrowawaySshd&) = delete;

    quint16 port() const { return m_port; }
    // The account to log in as: the user running the tests.
    QString user() const { return currentUser(); }
    QString sshWrapperDir() const { return m_dir.filePath(QStringLiteral("bin")); }
    // A directory for files copied in over ssh.
    QString dataDir() const { return m_dir.filePath(QStringLiteral("data")); }
    bool isRunning() const { return m_sshd.state() == QProcess::Running; }
    // Stops sshd (also done on destruction); the port then refuses connections.
    void stop();

private:
    bool startOn(quint16 port);

    TempDir m_dir;
    QProcess m_sshd;
    quint16 m_port = 0;
};

// Puts a directory in front of PATH for the lifetime of the object.
class PathPrefix {
public:
    explicit PathPrefix(const QString& dir);
    ~PathPrefix();
    PathPrefix(const PathPrefix&) = delete;
    PathPrefix& operator=(const PathPrefix&) = delete;

private:
    QByteArray m_saved;
};

// A TCP port on 127.0.0.1 that nothing listens on at the moment of the call.
quint16 freeLoopbackPort();

} // namespace quillmer::test
