#pragma once

#include "peer/requestParser.h"

#include <QObject>

class QTcpSocket;

namespace quillmer::peer {

class PeerServer;
struct PeerReply;

// One accepted connection, living on a worker thread: reads requests one after the other,
// asks the server for each reply and writes it, keeping the connection open while both sides
// allow. A delayed reply holds the requests behind it, as HTTP/1.1 requires.
class PeerConnection : public QObject {
    Q_OBJECT
public:
    PeerConnection(PeerServer& server, qintptr descriptor, bool tls, QObject* parent);

private:
    void onReadyRead();
    void process();
    void write(const PeerReply& reply, bool keepAlive);
    void writeTrickle(const PeerReply& reply, qsizetype next);

    PeerServer& m_server;
    QTcpSocket* m_socket = nullptr;
    RequestParser m_parser;
    bool m_tls = false;
    bool m_waiting = false;
    bool m_closing = false;
};

} // namespace quillmer::peer
