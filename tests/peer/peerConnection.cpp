/*
 * Turns the bytes of one accepted socket into replies. Incoming bytes go to the parser; process()
 * takes out each complete request, has the server answer it and writes the answer. A delayed reply
 * suspends that loop through m_waiting, and m_closing ends it for good, so replies leave in
 * request order. It all runs on the thread the object was created on, so the flags need no lock.
 */
#include "peer/peerConnection.h"

#include "peer/peerServer.h"

#include <QSslSocket>
#include <QTimer>

namespace quillmer::peer {

PeerConnection::PeerConnection(PeerServer& server, qintptr descriptor, bool tls, QObject* parent)
    : QObject(parent)
    , m_server(server)
    , m_parser(server.options().limits)
    , m_tls(tls)
{
    if (tls) {
        auto* socket = new QSslSocket(this);
        m_socket = socket;
        if (!socket->setSocketDescriptor(descriptor)) {
            deleteLater();
            return;
        }
        // The certificate has to be in place before the handshake starts. It is read per
        // connection, so a swapped identity reaches later connections only.
        socket->setSslConfiguration(server.sslConfiguration());
        socket->startServerEncryption();
    } else {
        m_socket = new QTcpSocket(this);
        if (!m_socket->setSocketDescriptor(descriptor)) {
            deleteLater();
            return;
        }
    }
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_socket, &QIODevice::readyRead, this, &PeerConnection::onReadyRead);
    connect(m_socket, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
    // A failed connection may never report disconnected, so this path deletes the object too; a
    // second deleteLater() does no harm.
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            deleteLater();
    });
}

void PeerConnection::onReadyRead()
{
    const QByteArray bytes = m_socket->readAll();
    if (m_closing)
        return;
    m_parser.feed(bytes);
    // While a reply is delayed the bytes are only collected; the timer in process() picks them up.
    if (!m_waiting)
        process();
}

void PeerConnection::process()
{
    while (!m_waiting && !m_closing) {
        const RequestParser::State state = m_parser.advance();
        if (state == RequestParser::State::Failed) {
            PeerReply reply = PeerReply::text(m_parser.failureStatus(), "text/plain", "bad request\n");
            write(reply, false);
            return;
        }
        if (m_parser.wantsContinue()) {
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            m_parser.continueSent();
        }
        if (state != RequestParser::State::Complete)
            return;

        const bool clientKeepAlive = m_parser.keepAlive();
        PeerRequest request = m_parser.take();
        request.tls = m_tls;
        request.localPort = m_socket->localPort();
        const PeerReply reply = m_server.dispatch(request);
        const bool keepAlive = clientKeepAlive && !reply.closeAfter;
        if (reply.delay.count() > 0) {
            m_waiting = true;
            QTimer::singleShot(reply.delay, this, [this, reply, keepAlive] {
                m_waiting = false;
                write(reply, keepAlive);
                process();
            });
            return;
        }
        write(reply, keepAlive);
    }
}

void PeerConnection::write(const PeerReply& reply, bool keepAlive)
{
    if (m_closing)
        return;
    m_socket->write(reply.raw ? *reply.raw : reply.serialize(keepAlive));
    if (!reply.trickle.isEmpty()) {
        // Set before the first wait, so no later request can be answered between the pieces.
        m_closing = true;
        writeTrickle(reply, 0);
        return;
    }
    if (!keepAlive) {
        m_closing = true;
        m_socket->disconnectFromHost();
    }
}

void PeerConnection::writeTrickle(const PeerReply& reply, qsizetype next)
{
    if (next == reply.trickle.size()) {
        m_socket->disconnectFromHost();
        return;
    }
    // Each wait counts from the previous piece: waits of 100 and 50 ms send at about 100 and 150
    // ms. The captured copy keeps reply.inFlight alive until the last piece is out or the
    // connection goes.
    QTimer::singleShot(reply.trickle[next].first, this, [this, reply, next] {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        m_socket->write(reply.trickle[next].second);
        writeTrickle(reply, next + 1);
    });
}

} // namespace quillmer::peer
