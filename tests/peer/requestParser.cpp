/*
 * Turns a byte stream into PeerRequest objects with a state machine that can stop at any byte and
 * resume on the next feed(). Unread input sits in m_buffer from m_pos on; advance() consumes it
 * phase by phase, and parseHead() chooses how the body is framed. After Complete the caller must
 * call take() to free the parser for the next request, then advance() for bytes already buffered.
 * A failure is final for the parser.
 */
#include "peer/requestParser.h"

namespace quillmer::peer {
namespace {

constexpr QByteArrayView kLineEnd = "\r\n";

// Reads a non-negative length in base 10 or 16. The digit check comes first because toLongLong()
// would also accept a sign; "-4" and "0x1A" stop there, while " 1A " in base 16 gives 26. Empty or
// overflowing text gives no value.
std::optional<qint64> parseLength(QByteArrayView text, int base)
{
    const QByteArrayView t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    for (char c : t) {
        const bool digit = c >= '0' && c <= '9';
        const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit && !(base == 16 && hex))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = t.toLongLong(&ok, base);
    return ok && value >= 0 ? std::optional(value) : std::nullopt;
}

} // namespace

RequestParser::State RequestParser::feed(QByteArrayView bytes)
{
    // Body bytes go straight into the body when nothing else is waiting: one copy for large
    // uploads instead of two.
    if ((m_phase == Phase::Length || m_phase == Phase::ChunkData) && m_pos == m_buffer.size() && !m_failureStatus) {
        // Takes no more than the body still lacks. With 3 bytes missing and 5 received, 3 go to
        // the body and 2 to the buffer as the start of what follows.
        const qint64 take = std::min<qint64>(m_remaining, bytes.size());
        m_request.body.append(bytes.first(take));
        m_remaining -= take;
        bytes = bytes.sliced(take);
        if (m_remaining == 0)
            m_phase = m_phase == Phase::Length ? Phase::Done : Phase::ChunkEnd;
    }
    m_buffer.append(bytes);
    // Needed even when the body took every byte, since advance() is what sets bodySize and reports
    // Complete.
    return advance();
}

// Records the status that makes every later advance() return Failed; take() does not clear it.
RequestParser::State RequestParser::fail(int status)
{
    m_failureStatus = status;
    m_keepAlive = false;
    return State::Failed;
}

// Returns the next line without its CRLF and moves m_pos past it, or nothing, with m_pos unmoved,
// when the CRLF has not arrived. The view points into m_buffer, so it must not be used after
// compact() or an append.
std::optional<QByteArrayView> RequestParser::nextLine()
{
    const qsizetype end = m_buffer.indexOf(kLineEnd, m_pos);
    if (end < 0)
        return std::nullopt;
    const QByteArrayView line(m_buffer.constData() + m_pos, end - m_pos);
    m_pos = end + 2;
    return line;
}

// Drops the consumed bytes. Afterwards m_buffer.size() counts unread bytes only, which the size
// limits in advance() depend on, so it has to run before those comparisons.
void RequestParser::compact()
{
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
}

RequestParser::State RequestParser::advance()
{
    if (m_failureStatus)
        return State::Failed;
    for (;;) {
        switch (m_phase) {
        case Phase::Head: {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n", m_pos);
            if (end < 0) {
                compact();
                // An unfinished head that is already over the limit fails now instead of waiting
                // for an end that may never come.
                return m_buffer.size() > m_limits.maxHeadBytes ? fail(431) : State::NeedMore;
            }
            if (end - m_pos > m_limits.maxHeadBytes)
                return fail(431);
            const QByteArrayView head(m_buffer.constData() + m_pos, end - m_pos);
            if (!parseHead(head))
                return State::Failed;
            // parseHead() has already set the phase that the next pass of the loop handles.
            m_pos = end + 4;
            break;
        }
        case Phase::Length:
        case Phase::ChunkData: {
            const qint64 take = std::min<qint64>(m_remaining, m_buffer.size() - m_pos);
            m_request.body.append(m_buffer.constData() + m_pos, take);
            m_pos += take;
            m_remaining -= take;
            if (m_remaining > 0) {
                compact();
                return State::NeedMore;
            }
            m_phase = m_phase == Phase::Length ? Phase::Done : Phase::ChunkEnd;
            break;
        }
        case Phase::ChunkSize: {
            const auto line = nextLine();
            if (!line) {
                compact();
                return m_buffer.size() > 1024 ? fail(400) : State::NeedMore;
            }
            // A chunk extension is ignored: "3;ext=1" reads as size 3.
            const qsizetype semicolon = line->indexOf(';');
            const auto size = parseLength(semicolon < 0 ? *line : line->first(semicolon), 16);
            if (!size)
                return fail(400);
            // Compared by subtraction: a size near the largest integer must not overflow.
            if (*size > m_limits.maxBodyBytes - m_request.body.size())
                return fail(413);
            m_remaining = *size;
            // A chunk of size 0 is the last one and has no data, so the trailers follow directly.
            m_phase = *size == 0 ? Phase::Trailers : Phase::ChunkData;
            break;
        }
        case Phase::ChunkEnd: {
            // The CRLF after the chunk data may be split between two feeds, so both bytes must be
            // there before they are compared.
            if (m_buffer.size() - m_pos < 2) {
                compact();
                return State::NeedMore;
            }
            if (QByteArrayView(m_buffer.constData() + m_pos, 2) != kLineEnd)
                return fail(400);
            m_pos += 2;
            m_phase = Phase::ChunkSize;
            break;
        }
        case Phase::Trailers: {
            const auto line = nextLine();
            if (!line) {
                compact();
                return m_buffer.size() > m_limits.maxHeadBytes ? fail(431) : State::NeedMore;
            }
            // Trailer fields are read and dropped; the empty line ends the request.
            if (line->isEmpty())
                m_phase = Phase::Done;
            break;
        }
        case Phase::Done:
            // The phase stays Done until take(), so another advance() reports Complete again.
            m_request.bodySize = m_request.body.size();
            return State::Complete;
        }
    }
}

// Fills m_request from the head and sets the phase for the body. On false, fail() has already
// recorded the status.
bool RequestParser::parseHead(QByteArrayView head)
{
    m_request = {};
    m_expectContinue = false;
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    const QByteArray requestLine = lines.value(0).chopped(lines.value(0).endsWith('\r') ? 1 : 0);
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty() || !parts[2].startsWith("HTTP/1.")) {
        fail(400);
        return false;
    }
    m_request.method = parts[0];
    m_request.target = parts[1];
    m_request.version = parts[2];
    // "/v1/a?x=1" splits into path "/v1/a" and query "x=1". Neither is percent-decoded here.
    const qsizetype question = m_request.target.indexOf('?');
    m_request.path = question < 0 ? m_request.target : m_request.target.left(question);
    m_request.query = question < 0 ? QByteArray() : m_request.target.mid(question + 1);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        // Refuses a line with no colon or an empty name, and a folded line, which starts with a
        // space or tab. The colon test must stay first: it catches an empty line, on which front()
        // is not allowed.
        if (colon <= 0 || line.front() == ' ' || line.front() == '\t') {
            fail(400);
            return false;
        }
        m_request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }

    const auto connection = m_request.header("Connection").value_or(QByteArray()).toLower();
    // HTTP/1.1 connections persist unless "close" is given; other versions need an explicit
    // "keep-alive".
    m_keepAlive = m_request.version == "HTTP/1.1" ? !connection.contains("close") : connection.contains("keep-alive");
    m_expectContinue = m_request.header("Expect").value_or(QByteArray()).toLower() == "100-continue";

    // Tested before Content-Length, so chunked framing wins when a request carries both.
    const auto coding = m_request.header("Transfer-Encoding");
    if (coding) {
        if (!coding->toLower().endsWith("chunked")) {
            fail(400);
            return false;
        }
        m_phase = Phase::ChunkSize;
        return true;
    }
    const auto lengthText = m_request.header("Content-Length");
    if (!lengthText) {
        m_phase = Phase::Done;
        return true;
    }
    const auto length = parseLength(*lengthText, 10);
    if (!length) {
        fail(400);
        return false;
    }
    if (*length > m_limits.maxBodyBytes) {
        fail(413);
        return false;
    }
    // Space is reserved up front for bodies of at most 256 MiB; a larger one grows as its bytes
    // arrive.
    if (*length <= (qint64(256) << 20))
        m_request.body.reserve(*length);
    m_remaining = *length;
    m_phase = *length == 0 ? Phase::Done : Phase::Length;
    return true;
}

// Call it only after Complete. Pipelined bytes stay in the buffer, and keepAlive() goes on
// describing the request taken until the next head is parsed.
PeerRequest RequestParser::take()
{
    PeerRequest out = std::move(m_request);
    m_request = {};
    m_phase = Phase::Head;
    m_expectContinue = false;
    compact();
    return out;
}

} // namespace quillmer::peer
