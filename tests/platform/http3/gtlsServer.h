#pragma once

#include "support/tempDir.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace quillmer::test {

// Debian's gtlsserver (package ngtcp2-server) serving files of a temporary directory over
// HTTP/3 on 127.0.0.1, with a fresh self-signed certificate made by openssl.
class GtlsServer {
public:
    // Listens on UDP `port` (0: a free one) of `address` ("127.0.0.1" or "::1").
    explicit GtlsServer(quint16 port = 0, const QString& address = QStringLiteral("127.0.0.1"),
                        const QStringList& extraArguments = {});
    ~GtlsServer();

    quint16 port() const { return m_port; }
    QString url(const QString& path) const;
    // Writes a file into the served directory; returns its path on disk.
    QString addFile(const QString& name, const QByteArray& bytes) const;
    // SHA-256 of the certificate's DER, as `openssl x509 -outform DER | sha256sum` prints it.
    QString fingerprint() const { return m_fingerprint; }

private:
    TempDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_address;
    QString m_fingerprint;
};

// A free UDP port on 127.0.0.1 (bound once and released).
quint16 freeUdpPort();

// Runs a program to completion and returns its standard output; throws when it fails.
QByteArray runTool(const QString& program, const QStringList& arguments, const QByteArray& input = {});

} // namespace quillmer::test
