#pragma once

#include "peer/peerRequest.h"

namespace quillmer::peer {

// Reads HTTP/1.1 requests from a byte stream, one after the other: the head, then a body of
// Content-Length bytes or in chunked transfer coding. Bytes past the end of one request stay
// for the next (pipelining).
class RequestParser {
public:
    enum class State { NeedMore, Complete, Failed };

    struct Limits {
        qsizetype maxHeadBytes = 64 * 1024;
        qint64 maxBodyBytes = qint64(4) << 30;
    };

    RequestParser() = default;
    explicit RequestParser(Limits limits)
        : m_limits(limits)
    {
    }

    // Adds received bytes and parses as far as they reach.
    State feed(QByteArrayView bytes);
    // Parses what is buffered (after take(), for a request that was already waiting).
    State advance();

    // True once the head of the current request is read and it asked for "100 Continue".
    bool wantsContinue() const { return m_phase != Phase::Head && m_expectContinue; }
    // Clears wantsContinue() so the interim reply goes out once.
    void continueSent() { m_expectContinue = false; }
    // Whether the connection may carry another request after the current one.
    bool keepAlive() const { return m_keepAlive; }
    // The status that describes a failure (400, 413, 431).
    int failureStatus() const { return m_failureStatus; }

    // The complete request; the parser then starts on the next one.
    PeerRequest take();

private:
    enum class Phase { Head, Length, ChunkSize, ChunkData, ChunkEnd, Trailers, Done };

    State fail(int status);
    bool parseHead(QByteArrayView head);
    std::optional<QByteArrayView> nextLine();
    void compact();

    Limits m_limits;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    Phase m_phase = Phase::Head;
    PeerRequest m_request;
    qint64 m_remaining = 0;
    bool m_expectContinue = false;
    bool m_keepAlive = true;
    int m_failureStatus = 0;
};

} // namespace quillmer::peer
