// quillmer-testpeer: the platform simulator as a program, for trying the client without an
// account. Serves the control plane over HTTPS on loopback with a fresh certificate.
#include "peer/controlPlane.h"
#include "peer/http3Listener.h"
#include "peer/nodeInboxPeer.h"
#include "peer/peerReply.h"
#include "peer/peerRequest.h"
#include "peer/peerServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace quillmer::peer;

// The order of the steps matters: the control plane, the node inbox and the optional store route
// are attached to the server before it listens, so they are in place for the first client.
// Whatever needs the real port number (HTTP/3, the offered endpoints, the printed base URL) comes
// after the listen. A port that cannot be opened or a certificate file that cannot be written ends
// the program with status 1 and a line on stderr; otherwise the event loop's status is returned.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillmer-testpeer"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loopback simulator of the quillmer platform."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("HTTPS port (0: any free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption plain(QStringLiteral("plain-port"), QStringLiteral("Also serve plain HTTP on this port."),
                                   QStringLiteral("port"));
    const QCommandLineOption certOut(QStringLiteral("cert-out"),
                                     QStringLiteral("Write the certificate (PEM) to this file."),
                                     QStringLiteral("file"));
    const QCommandLineOption threads(QStringLiteral("threads"), QStringLiteral("Worker threads."), QStringLiteral("n"),
                                     QStringLiteral("4"));
    const QCommandLineOption nodeStorage(
        QStringLiteral("node-storage"),
        QStringLiteral("Where the node inbox keeps uploaded files (default: a fresh temporary directory)."),
        QStringLiteral("dir"));
    const QCommandLineOption http3(
        QStringLiteral("http3"),
        QStringLiteral("Also serve HTTP/3 on the HTTPS port's number (UDP) and offer the \"quic\" transport."));
    const QCommandLineOption storeRoute(
        QStringLiteral("store-route"),
        QStringLiteral(
            "Also accept \"PUT /store/{name}\": the body is hashed and kept in the node storage, as the node does "
            "with a chunk (a reference upload for benchmarks)."));
    parser.addOptions({port, plain, certOut, threads, nodeStorage, http3, storeRoute});
    parser.process(app);

    PeerServer::Options options;
    options.workerThreads = parser.value(threads).toInt();
    PeerServer server(options);
    ControlPlane controlPlane(server);
    controlPlane.addAccount(ControlPlane::demoAccount());
    // The tickets name this server as their node, so the node inbox is served beside the
    // control plane.
    QTemporaryDir scratch;
    // With no directory given, uploads land in the temporary directory, which QTemporaryDir
    // deletes when main returns; files in a directory named by the option stay.
    const QString storage = parser.isSet(nodeStorage) ? parser.value(nodeStorage) : scratch.path();
    NodeInboxPeer node(server, storage);
    if (parser.isSet(storeRoute)) {
        // The lambda keeps its own copy of the storage path because it runs later, on requests.
        // The hash comes from the same function the inbox uses to check chunks, so the cost is
        // comparable.
        server.route("PUT", QStringLiteral("/store/{name}"), [storage](const PeerRequest& request) {
            const QString hash = NodeInboxPeer::sha256Hex(request.body);
            QFile file(storage + QStringLiteral("/store-") + request.params.value(QStringLiteral("name")));
            if (!file.open(QIODevice::WriteOnly) || file.write(request.body) != request.body.size())
                return PeerReply::json(500, {{QStringLiteral("ok"), false}});
            return PeerReply::json(200, {{QStringLiteral("ok"), true}, {QStringLiteral("sha256"), hash}});
        });
    }

    try {
        server.listen(quint16(parser.value(port).toUInt()));
        if (parser.isSet(plain))
            std::printf("plain http: http://127.0.0.1:%u\n", server.listenPlain(quint16(parser.value(plain).toUInt())));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // Declared after the server, to which it holds a reference, so that it is destroyed first. It
    // stays null without the option.
    std::unique_ptr<Http3Listener> quic;
    if (parser.isSet(http3)) {
        try {
            quic = std::make_unique<Http3Listener>(server);
            // Uses the port the server really bound, not the option's value, which may be 0.
            quic->listen(server.port());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        const auto offer = [&server](const QString& name, int priority) {
            return QJsonObject{{QStringLiteral("name"), name},
                               {QStringLiteral("priority"), priority},
                               {QStringLiteral("endpoint"), server.baseUrl()}};
        };
        // This list replaces the inbox's built-in offer of http2 alone, so http2 has to be named
        // again beside quic. Both entries carry the same URL, since the UDP port has the HTTPS
        // port's number.
        node.setTransports(QJsonArray{offer(QStringLiteral("quic"), 0), offer(QStringLiteral("http2"), 1)});
        std::printf("http3: udp port %u\n", quic->port());
    }
    if (parser.isSet(certOut)) {
        QFile file(parser.value(certOut));
        if (!file.open(QIODevice::WriteOnly) || file.write(server.identity().certificatePem()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(parser.value(certOut)));
            return 1;
        }
    }
    std::printf("base url: %s\ncertificate sha256: %s\naccount: demo / demo-pass\ntoken: %s\nnode storage: %s\n",
                qPrintable(server.baseUrl()), qPrintable(server.identity().sha256Fingerprint()),
                qPrintable(controlPlane.issueToken(QStringLiteral("demo"))), qPrintable(storage));
    // Standard output is fully buffered when it goes to a pipe or a file, and exec() blocks from
    // here on, so without the flush a script waiting for the base URL or the token would see
    // nothing.
    std::fflush(stdout);
    const int status = app.exec();
    server.stop();
    return status;
}
