#pragma once

#include "support/throwawaySshd.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace quillmer::bench {

// A private sshd inside the node-side namespace, listening on the node's address, accepting one
// fresh client key (key login only, as the user running the benchmark). ssh reads the real
// account's configuration whatever $HOME says, so an `ssh` wrapper in wrapperDir() adds the key
// and a private known-hosts file: put it first on PATH and every "rsync -e ssh" goes through it.
// Throws when sshd does not come up.
class LinkSshd {
public:
    LinkSshd(const QString& nodeNs, const QString& address, quint16 port);
    ~LinkSshd();
    LinkSshd(const LinkSshd&) = delete;
    LinkSshd& operator=(const LinkSshd&) = delete;

    quint16 port() const { return m_port; }
    QString user() const { return test::currentUser(); }
    QString wrapperDir() const { return m_dir.filePath(QStringLiteral("bin")); }
    QString sshWrapper() const { return m_dir.filePath(QStringLiteral("bin/ssh")); }

private:
    QTemporaryDir m_dir;
    QProcess m_sshd;
    quint16 m_port;
};

} // namespace quillmer::bench
