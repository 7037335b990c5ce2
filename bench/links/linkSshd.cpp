/*
 * Prepares keys and an ssh wrapper in a temporary directory, then runs sshd as a child process
 * inside the node's namespace. The order matters: the wrapper and the server's options name key
 * files made before them, and the constructor returns only after the server's pid file exists. The
 * destructor stops the server while the temporary directory is still there, because members are
 * destroyed after its body.
 */
#include "linkSshd.h"

#include "support/throwawaySshd.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <stdexcept>

namespace quillmer::bench {

LinkSshd::LinkSshd(const QString& nodeNs, const QString& address, quint16 port)
    : m_port(port)
{
    QDir().mkpath(QStringLiteral("/run/sshd")); // sshd's privilege-separation directory
    QDir().mkpath(wrapperDir());
    test::makeSshKeys(m_dir.path());
    const QString hostKey = m_dir.filePath(QStringLiteral("host_key"));
    const QString clientKey = m_dir.filePath(QStringLiteral("client_key"));

    QFile wrapper(sshWrapper());
    if (!wrapper.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the ssh wrapper");
    // ssh keeps the first value it gets for an option, so those placed before "$@" win over the
    // same ones from the caller. exec makes ssh take over the shell's process, and its exit status
    // reaches the caller directly.
    const QString script = QStringLiteral("#!/bin/sh\nexec /usr/bin/ssh -F /dev/null -i '%1' -o IdentitiesOnly=yes "
                                          "-o UserKnownHostsFile='%2' -o GlobalKnownHostsFile=/dev/null "
                                          "-o StrictHostKeyChecking=no -o LogLevel=ERROR \"$@\"\n")
                               .arg(clientKey, m_dir.filePath(QStringLiteral("known_hosts")));
    wrapper.write(script.toUtf8());
    wrapper.close();
    // A search along PATH runs only files with the execute bit.
    QFile::setPermissions(sshWrapper(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString pidFile = m_dir.filePath(QStringLiteral("sshd.pid"));
    // With -D sshd stays in the foreground and `ip netns exec` replaces itself with it, so m_sshd
    // stands for the server itself and terminate() reaches it. The empty configuration leaves the
    // -o options below to set what differs from the defaults.
    QStringList args{
        QStringLiteral("netns"),          QStringLiteral("exec"), nodeNs,
        QStringLiteral("/usr/sbin/sshd"), QStringLiteral("-D"),   QStringLiteral("-f"),
        QStringLiteral("/dev/null"),      QStringLiteral("-E"),   m_dir.filePath(QStringLiteral("sshd.log"))};
    // StrictModes=no matters because sshd would otherwise check the modes of the directories above
    // authorized_keys, and a world-writable temporary directory fails that check.
    for (const QString& option :
         QStringList{QStringLiteral("Port=%1").arg(port), QStringLiteral("ListenAddress=") + address,
                     QStringLiteral("HostKey=") + hostKey, QStringLiteral("PidFile=") + pidFile,
                     QStringLiteral("AuthorizedKeysFile=") + m_dir.filePath(QStringLiteral("authorized_keys")),
                     QStringLiteral("StrictModes=no"), QStringLiteral("UsePAM=no"),
                     QStringLiteral("PasswordAuthentication=no"), QStringLiteral("KbdInteractiveAuthentication=no")})
        args += {QStringLiteral("-o"), option};
    m_sshd.setStandardInputFile(QProcess::nullDevice());
    m_sshd.setStandardOutputFile(QProcess::nullDevice());
    m_sshd.setStandardErrorFile(QProcess::nullDevice());
    m_sshd.start(QStringLiteral("/usr/sbin/ip"), args);
    // sshd writes its pid file once it listens.
    const QDeadlineTimer deadline(10000);
    while (!QFile::exists(pidFile)) {
        if (deadline.hasExpired() || m_sshd.state() == QProcess::NotRunning)
            throw std::runtime_error("sshd did not start in the node namespace");
        QThread::msleep(20);
    }
}

LinkSshd::~LinkSshd()
{
    // SIGTERM lets sshd end by itself; if it still runs after 5 seconds, QProcess's destructor
    // kills it.
    m_sshd.terminate();
    m_sshd.waitForFinished(5000);
}

} // namespace quillmer::bench
