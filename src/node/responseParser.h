#pragma once

#include "node/nodeInboxNWResponse.h"

#include <optional>

namespace quillmer::NodeInboxNW {

// Reads one HTTP/1.1 response as its bytes arrive, so the client can stop reading as soon as the
// response is complete instead of waiting for the server to close.
//
// - The head ends at the first CR LF CR LF; lines are split at CR LF only. The status line needs
//   a second space-separated word that is a decimal integer.
// - Interim 1xx heads (other than 101) are skipped; the next head is the answer.
// - A body in chunked transfer coding is de-chunked (extensions and trailers are dropped).
// - Otherwise a "content-length" that reads as a non-negative integer frames the body; a
//   negative or unreadable one counts as absent and the body runs until the server closes.
// - 1xx, 204 and 304 answers, and answers to HEAD, have no body.
// - More than maxResponseBytes in all is refused.
// Failures are NWClientError::httpParse (or responseTooLarge); a failure found in a piece is
// thrown at once, since more bytes cannot mend it.
class ResponseParser {
public:
    explicit ResponseParser(bool headRequest = false);

    // Takes the next bytes from the connection. True once the response is complete; bytes
    // after its end are ignored.
    bool feed(const char* data, qsizetype size);
    bool isComplete() const { return m_state == State::done; }

    // The server closed the connection: returns the response, or throws when its head or its
    // chunked body is incomplete. A body shorter than its Content-Length is kept and marked
    // (`Response::shortBody`): a node may store what it was sent, answer, and cut the line.
    Response finish();

private:
    enum class State { head, fixedBody, chunkSize, chunkData, chunkDataEnd, trailers, untilClose, done };

    void advance();
    void parseHead(qsizetype headEnd);
    bool takeLine(QByteArray& line);
    void compact();

    bool m_headRequest;
    State m_state = State::head;
    QByteArray m_pending; // bytes not yet consumed
    qsizetype m_pos = 0;  // consumed prefix of m_pending
    qsizetype m_searchFrom = 0;
    qint64 m_received = 0;
    qint64 m_remaining = 0; // body bytes still expected (fixed length or current chunk)
    Response m_response;
};

// Parses the complete bytes of one response as received up to the server's close.
Response parseHTTP(const QByteArray& bytes);

} // namespace quillmer::NodeInboxNW
