/*
 * Starts a real gtlsserver process for the HTTP/3 tests to talk to. The constructor makes a key
 * and certificate with command-line tools, hashes the certificate for tests that pin it, launches
 * the server and returns only once a request has been answered. Tests can therefore connect as
 * soon as the object exists, and may add files while the server runs. Failures on the way are
 * thrown as std::runtime_error.
 */
#include "gtlsServer.h"

#include "platform/http3/http3Client.h"

#include <QDir>
#include <QThread>

#include <chrono>
#include <stdexcept>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillmer::test {

quint16 freeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in `address` is still 0 here, so bind lets the kernel choose one and getsockname
    // writes the choice back.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot find a free UDP port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

QByteArray runTool(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    // End of input: a tool that reads stdin to its end, such as sha256sum, would otherwise wait
    // until the 30 s limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(30'000) || process.exitCode() != 0)
        throw std::runtime_error(QString("tool failed: " + program + " " + arguments.join(u' ') + ": "
                                         + QString::fromLocal8Bit(process.readAllStandardError()))
                                     .toStdString());
    return process.readAllStandardOutput();
}

GtlsServer::GtlsServer(quint16 port, const QString& address, const QStringList& extraArguments)
    : m_address(address)
{
    QDir(m_dir.path()).mkpath(QStringLiteral("www"));
    const QString key = m_dir.filePath(QStringLiteral("key.pem"));
    const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
    // -nodes leaves the key unencrypted, so the server can load it without a passphrase.
    runTool(QStringLiteral("openssl"),
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key,
             "-out", cert, "-days", "2", "-subj", "/CN=localhost"});
    const QByteArray der = runTool(QStringLiteral("openssl"), {"x509", "-in", cert, "-outform", "DER"});
    // sha256sum prints 64 hex digits and then a file name; only the digits are kept.
    m_fingerprint = QString::fromLatin1(runTool(QStringLiteral("sha256sum"), {}, der).left(64));

    m_port = port ? port : freeUdpPort();
    m_process.setProgram(QStringLiteral("/usr/sbin/gtlsserver"));
    m_process.setArguments(
        extraArguments
        + QStringList{"-q", "-d", m_dir.filePath(QStringLiteral("www")), address, QString::number(m_port), key, cert});
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    // The server must not outlive a test binary that crashes.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.start();
    if (!m_process.waitForStarted(5'000))
        throw std::runtime_error("gtlsserver did not start");

    // Ready once a request gets an answer; until it binds, the port refuses at once.
    addFile(QStringLiteral(".ready"), "ok");
    const Http3Client client({.pinnedFingerprintHex = {}, .handshakeTimeout = std::chrono::milliseconds(500)});
    // Each failed try is followed by a 100 ms pause, so a server that keeps refusing gets about 5
    // s before the constructor gives up.
    for (int attempt = 0; attempt < 50; ++attempt) {
        try {
            Http3Request request;
            request.url = QUrl(url(QStringLiteral("/.ready")));
            request.timeout = std::chrono::milliseconds(1'000);
            if (client.send(request).status == 200)
                return;
        } catch (const Http3Error&) {
        }
        QThread::msleep(100);
    }
    // A throw from here skips ~GtlsServer, but the QProcess member's own destructor still ends the
    // child.
    throw std::runtime_error("gtlsserver did not answer");
}

GtlsServer::~GtlsServer()
{
    m_process.kill();
    m_process.waitForFinished(5'000);
}

QString GtlsServer::url(const QString& path) const
{
    const QString host = m_address.contains(u':') ? u'[' + m_address + u']' : m_address;
    // The path goes in last, so a percent escape in it is not taken for a place marker.
    return QStringLiteral("https://%1:%2%3").arg(host).arg(m_port).arg(path);
}

QString GtlsServer::addFile(const QString& name, const QByteArray& bytes) const
{
    return m_dir.write(QStringLiteral("www/") + name, bytes);
}

} // namespace quillmer::test
