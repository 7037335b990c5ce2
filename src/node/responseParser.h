#pragma once

#include "node/nodeInboxNWResponse.h"

#include <functional>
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
// - The heads together, interim ones included, may take maxHeadBytes; a longer or endless head
//   is refused as soon as it passes that, not when it ends.
// - Collected, the body is part of the response and more than maxResponseBytes in all (every
//   byte read counts) is refused. Streamed, each piece of body goes to the sink as it is read and
//   nothing of it is kept, so only the head is capped.
// Failures are NWClientError::httpParse (or responseTooLarge); a failure found in a piece is
// thrown at once, since more bytes cannot mend it.
class ResponseParser {
public:
    using BodySink = std::function<void(QByteArrayView piece)>;

    static constexpr qsizetype maxHeadBytes = 64 * 1024;

    // Collects the body into the response.
    explicit ResponseParser(bool headRequest = false);
    // Streams the body of an answer to a GET into `sink`.
    explicit ResponseParser(BodySink sink);

    // Takes the next bytes from the connection. True once the response is complete; bytes
    // after its end are ignored.
    bool feed(const char* data, qsizetype size);
    bool isComplete() const { return m_state == State::done; }
    // True once the final head was read; response() then holds its status and headers.
    bool hasHead() const { return m_state != State::head; }
    const Response& response() const { return m_response; }

    // The server closed the connection: returns the response, or throws when its head or its
    // chunked body is incomplete. A collected body shorter than its Content-Length is kept and
    // marked (`Response::shortBody`): a node may store what it was sent, answer, and cut the
    // line. A streamed one throws, since nothing of it was kept to mark.
    Response finish();

private:
    enum class State { head, fixedBody, chunkSize, chunkData, chunkDataEnd, trailers, untilClose, done };

    void advance();
    void parseHead(qsizetype headEnd);
    bool takeLine(QByteArrayView& line);
    void compact();
    void takeBody(const char* data, qsizetype size);

    bool m_headRequest;
    BodySink m_sink;
    qsizetype m_headBytes = 0; // of the heads read so far
    State m_state = State::head;
    QByteArray m_pending; // bytes not yet consumed
    qsizetype m_pos = 0; // consumed prefix of m_pending
    qsizetype m_searchFrom = 0;
    qint64 m_received = 0;
    qint64 m_remaining = 0; // body bytes still expected (fixed length or current chunk)
    qint64 m_bodyLength = 0; // the declared length of a fixed-length body
    Response m_response;
};

// Parses the complete bytes of one response as received up to the server's close.
Response parseHTTP(const QByteArray& bytes);

} // namespace quillmer::NodeInboxNW
