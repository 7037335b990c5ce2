#pragma once

#include <QProcess>
#include <QString>

#include <memory>

namespace quillmer::test {

// A self-signed certificate made by the openssl command, with its fingerprint as
// `openssl x509 -outform DER | sha256sum` reports it.
struct Certificate {
    QString certPath;
    QString keyPath;
    QString fingerprint;
};
Certificate makeCertificate(const QString& directory, const QString& name);

// `openssl s_server` on 127.0.0.1 serving the files of `directory`: "-WWW" wraps each file in a
// minimal HTTP/1.0 answer, "-HTTP" sends each file as the whole answer, head included.
class OpenSslServer {
public:
    // With `forServerName`, a client that names "localhost" in SNI gets that certificate instead.
    OpenSslServer(const Certificate& certificate, const QString& directory, const QString& mode,
                  const Certificate* forServerName = nullptr);
    ~OpenSslServer();
    quint16 port() const { return m_port; }

private:
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};

} // namespace quillmer::test
