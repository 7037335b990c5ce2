/*
 * Runs a real sshd on the loopback interface, with its keys, log and pid file in one temporary
 * directory. The constructor makes the keys, writes the ssh wrapper that names them, then tries
 * ports until startOn sees a server that answers. All attempts share one QProcess, so a failed
 * attempt has to leave it stopped before the next begins. PathPrefix changes the environment of
 * this process, which programs started later inherit.
 */
#include "support/throwawaySshd.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quillmer::test {

namespace {

// Throws with the program's standard error after a timeout, a crash or a nonzero exit code. A
// program that cannot be started ends here too, since waitForFinished then returns false.
void run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(QStringLiteral("%1 failed: %2")
                                     .arg(program, QString::fromLocal8Bit(process.readAllStandardError()))
                                     .toStdString());
}

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool acceptsConnections(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const sockaddr_in address = loopback(port);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

quint16 freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("socket() failed");
    // Port 0 lets the kernel choose a free port; getsockname then overwrites address with the
    // choice.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot pick a free port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

QString currentUser()
{
    // Asks the user database for the effective user, so $USER has no influence; without an entry
    // the name is empty.
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

void makeSshKeys(const QString& dir)
{
    const QDir keys(dir);
    for (const QString& key : {QStringLiteral("host_key"), QStringLiteral("client_key")})
        run(QStringLiteral("/usr/bin/ssh-keygen"),
            {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"), QString(),
             QStringLiteral("-f"), keys.filePath(key)});
    // A public key file already has the format of an authorized_keys line, so a plain copy admits
    // the client.
    QFile::copy(keys.filePath(QStringLiteral("client_key.pub")), keys.filePath(QStringLiteral("authorized_keys")));
}

ThrowawaySshd::ThrowawaySshd()
{
    QDir().mkpath(QStringLiteral("/run/sshd")); // sshd's privilege-separation directory
    QDir().mkpath(dataDir());
    QDir().mkpath(sshWrapperDir());

    makeSshKeys(m_dir.path());
    const QString clientKey = m_dir.filePath(QStringLiteral("client_key"));

    // The wrapper's options come before the caller's, and ssh keeps the first value it gets for an
    // option, so these win. IdentitiesOnly keeps an agent's other keys from being offered, and
    // exec makes ssh replace the shell, so signals and the exit code pass directly.
    const QString wrapper = QStringLiteral("#!/bin/sh\n"
                                           "exec /usr/bin/ssh -F /dev/null -i '%1' -o IdentitiesOnly=yes "
                                           "-o UserKnownHostsFile='%2' -o GlobalKnownHostsFile=/dev/null "
                                           "-o LogLevel=ERROR \"$@\"\n")
                                .arg(clientKey, m_dir.filePath(QStringLiteral("known_hosts")));
    const QString wrapperPath = m_dir.write(QStringLiteral("bin/ssh"), wrapper.toUtf8());
    // Without the execute bit a PATH search would pass over the wrapper and find the system's ssh.
    QFile::setPermissions(wrapperPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Another process may take the picked port before sshd binds it; pick again then.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (startOn(freeLoopbackPort()))
            return;
    }
    throw std::runtime_error("sshd did not start");
}

ThrowawaySshd::~ThrowawaySshd()
{
    stop();
}

bool ThrowawaySshd::startOn(quint16 port)
{
    const QString pidFile = m_dir.filePath(QStringLiteral("sshd.pid"));
    // A pid file left by an earlier attempt would make the readiness check below believe this
    // server had already written its own.
    QFile::remove(pidFile);
    const auto option = [](const QString& value) { return QStringList{QStringLiteral("-o"), value}; };
    // With -D sshd stays in the foreground, so m_sshd is the server itself; a daemon would detach,
    // and its early exit or stop() could not be followed through QProcess.
    QStringList args{QStringLiteral("-D"), QStringLiteral("-f"), QStringLiteral("/dev/null"), QStringLiteral("-E"),
                     m_dir.filePath(QStringLiteral("sshd.log"))};
    args += option(QStringLiteral("Port=%1").arg(port));
    args += option(QStringLiteral("ListenAddress=127.0.0.1"));
    args += option(QStringLiteral("HostKey=") + m_dir.filePath(QStringLiteral("host_key")));
    args += option(QStringLiteral("PidFile=") + pidFile);
    args += option(QStringLiteral("AuthorizedKeysFile=") + m_dir.filePath(QStringLiteral("authorized_keys")));
    // With strict modes sshd may refuse the key because of the permissions on the directories
    // above it.
    args += option(QStringLiteral("StrictModes=no"));
    args += option(QStringLiteral("UsePAM=no"));
    args += option(QStringLiteral("PasswordAuthentication=no"));
    args += option(QStringLiteral("KbdInteractiveAuthentication=no"));

    m_sshd.setStandardInputFile(QProcess::nullDevice());
    m_sshd.setStandardOutputFile(QProcess::nullDevice());
    m_sshd.setStandardErrorFile(QProcess::nullDevice());
    m_sshd.start(QStringLiteral("/usr/sbin/sshd"), args);
    if (!m_sshd.waitForStarted(10000))
        return false;

    // sshd writes its pid file once it listens; a port already taken shows only as an early exit.
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // waitForFinished(0) makes QProcess notice an exit without an event loop; state() alone
        // would go on saying Running.
        if (m_sshd.state() != QProcess::Running || m_sshd.waitForFinished(0))
            return false;
        // Both signs are needed: a connection alone could be answered by another process that took
        // the port first.
        if (QFile::exists(pidFile) && acceptsConnections(port)) {
            m_port = port;
            return true;
        }
        QThread::msleep(20);
    }
    // The time ran out with sshd still alive; it must end before m_sshd can be started again.
    stop();
    return false;
}

void ThrowawaySshd::stop()
{
    if (m_sshd.state() == QProcess::NotRunning)
        return;
    m_sshd.terminate();
    if (!m_sshd.waitForFinished(5000)) {
        // The second wait collects the killed process, so that QProcess leaves its running state.
        m_sshd.kill();
        m_sshd.waitForFinished(5000);
    }
}

// Each object restores the PATH it found, so nested prefixes must end in reverse order of their
// creation.
PathPrefix::PathPrefix(const QString& dir)
    : m_saved(qgetenv("PATH"))
{
    qputenv("PATH", QFile::encodeName(dir) + ':' + m_saved);
}

PathPrefix::~PathPrefix()
{
    qputenv("PATH", m_saved);
}

} // namespace quillmer::test
