/*
 * Runs the openssl command-line tool to give tests a self-signed certificate and a local TLS
 * server presenting it. A certificate's files must exist before a server is built from them, since
 * the server gets only their paths. Every call blocks, and failures the code detects surface as
 * std::runtime_error.
 */
#include "tlsFixture.h"

#include <QDir>
#include <QRegularExpression>

#include <stdexcept>

namespace quillmer::test {

namespace {

QByteArray run(const QString& shellCommand)
{
    QProcess p;
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), shellCommand});
    // waitForFinished() also returns false when the shell cannot start or runs past 30 seconds, so
    // those cases throw as well.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        throw std::runtime_error(QString(QStringLiteral("command failed: ") + shellCommand + u'\n'
                                         + QString::fromLocal8Bit(p.readAllStandardError()))
                                     .toStdString());
    return p.readAllStandardOutput();
}

} // namespace

Certificate makeCertificate(const QString& directory, const QString& name)
{
    Certificate c;
    c.certPath = QDir(directory).filePath(name + QStringLiteral(".crt"));
    c.keyPath = QDir(directory).filePath(name + QStringLiteral(".key"));
    run(QStringLiteral("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                       "-subj /CN=localhost -keyout '%1' -out '%2' 2>/dev/null")
            .arg(c.keyPath, c.certPath));
    // sha256sum prints 64 hex digits and then a file name column; left(64) keeps the digits alone.
    c.fingerprint = QString::fromLatin1(
        run(QStringLiteral("openssl x509 -in '%1' -outform DER | sha256sum").arg(c.certPath)).left(64));
    return c;
}

OpenSslServer::OpenSslServer(const Certificate& certificate, const QString& directory, const QString& mode,
                             const Certificate* forServerName)
    : m_process(std::make_unique<QProcess>())
{
    // s_server looks up requested files relative to its working directory.
    m_process->setWorkingDirectory(directory);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 lets the system pick a free port, which is read back from the server's output below.
    QStringList arguments{
        QStringLiteral("s_server"), QStringLiteral("-accept"), QStringLiteral("127.0.0.1:0"), QStringLiteral("-cert"),
        certificate.certPath,       QStringLiteral("-key"),    certificate.keyPath,           mode};
    if (forServerName)
        arguments << QStringLiteral("-servername") << QStringLiteral("localhost") << QStringLiteral("-cert2")
                  << forServerName->certPath << QStringLiteral("-key2") << forServerName->keyPath;
    m_process->start(QStringLiteral("openssl"), arguments);
    QByteArray output;
    static const QRegularExpression accept(QStringLiteral("ACCEPT 127\\.0\\.0\\.1:(\\d+)"));
    while (m_process->waitForReadyRead(10000)) {
        output += m_process->readAll();
        const auto match = accept.match(QString::fromLatin1(output));
        if (match.hasMatch()) {
            m_port = quint16(match.captured(1).toUInt());
            return;
        }
    }
    // The destructor does not run when the constructor throws; destroying m_process ends a server
    // still running.
    throw std::runtime_error("openssl s_server did not start: " + QString::fromLatin1(output).toStdString());
}

OpenSslServer::~OpenSslServer()
{
    m_process->kill();
    m_process->waitForFinished(5000);
}

} // namespace quillmer::test
