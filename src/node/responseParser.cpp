/*
 * Turns the bytes of one HTTP response into status, headers and body, whatever the sizes of the
 * pieces they arrive in. feed() appends a piece to m_pending, and advance() runs a state machine
 * over it until bytes run out or the response is done; then compact() drops the consumed prefix.
 * parseHead() picks the body's framing, and takeBody() passes body bytes to the sink or the
 * collected body. Since only the caller knows that the connection closed, finish() decides whether
 * the state reached by then is an acceptable end.
 */
#include "node/responseParser.h"

#include "node/decimalInteger.h"
#include "node/nwClientError.h"
#include "node/responseLimits.h"

#include <QStringDecoder>

#include <algorithm>

namespace quillmer::NodeInboxNW {

namespace {

// A chunk-size or trailer line longer than this is garbage, not a slow server.
constexpr qsizetype maxFramingLine = 8 * 1024;

// Counts tab and every Unicode space separator, but not CR or LF, so a stray one inside a line
// stays in the value.
bool isHeaderSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedHeaderText(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isHeaderSpace(s[begin]))
        ++begin;
    while (end > begin && isHeaderSpace(s[end - 1]))
        --end;
    return s.mid(begin, end - begin).toString();
}

[[noreturn]] void fail(const QString& reason)
{
    throw NWClientError::httpParse(reason);
}

// "1a;name=value" → 26. Hex digits first, then nothing or an extension after ';'.
std::optional<qint64> chunkSize(QByteArrayView line)
{
    qsizetype i = 0;
    qint64 size = 0;
    while (i < line.size()) {
        const char c = line[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        // Tested before the multiplication, so size never passes 64 MiB * 16 + 15 and cannot
        // overflow however many digits follow. The exact cap on a collected body is applied in
        // advance().
        if (size > maxResponseBytes)
            return std::nullopt;
        size = size * 16 + digit;
        ++i;
    }
    // An empty line, or one that starts with ';' or a space, has no digits and is no size.
    if (i == 0)
        return std::nullopt;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (i < line.size() && line[i] != ';')
        return std::nullopt;
    return size;
}

// Only the last coding frames the body: "gzip, chunked" is chunked, while "chunked, gzip" runs
// until the server closes.
bool isChunked(const QString& transferEncoding)
{
    const auto codings = transferEncoding.split(u',');
    return codings.last().trimmed().compare(u"chunked", Qt::CaseInsensitive) == 0;
}

} // namespace

ResponseParser::ResponseParser(bool headRequest)
    : m_headRequest(headRequest)
{
}

// An empty function counts as no sink: the body is then collected and the size caps apply.
ResponseParser::ResponseParser(BodySink sink)
    : m_headRequest(false)
    , m_sink(std::move(sink))
{
}

// The sink gets a view into m_pending or into the caller's buffer, so it must copy what it wants
// to keep beyond the call.
void ResponseParser::takeBody(const char* data, qsizetype size)
{
    if (m_sink)
        m_sink(QByteArrayView(data, size));
    else
        m_response.body.append(data, size);
}

bool ResponseParser::feed(const char* data, qsizetype size)
{
    if (m_state == State::done || size <= 0)
        return m_state == State::done;
    // Heads and chunk framing count here too, so a collected response made of tiny chunks is
    // bounded by its bytes on the wire, not just by its body.
    m_received += size;
    if (!m_sink && m_received > maxResponseBytes)
        throw NWClientError::responseTooLarge();
    // Body bytes that need no framing go straight to the body: one copy, no re-scan.
    if (m_pos == m_pending.size() && (m_state == State::untilClose || m_state == State::fixedBody)) {
        // With a fixed length, bytes past the end are dropped: with 10 remaining and 25 given, 10
        // are taken and the state becomes done.
        const qsizetype take = m_state == State::untilClose ? size : qsizetype(std::min<qint64>(m_remaining, size));
        takeBody(data, take);
        if (m_state == State::fixedBody) {
            m_remaining -= take;
            if (m_remaining == 0)
                m_state = State::done;
        }
        return m_state == State::done;
    }
    m_pending.append(data, size);
    advance();
    // Must come after advance(), which works with views into m_pending that removing bytes would
    // invalidate.
    compact();
    return m_state == State::done;
}

void ResponseParser::compact()
{
    if (m_pos == 0)
        return;
    // Shifting the rest down costs a copy, so a partly consumed buffer is left alone until more
    // than 64 KiB of it is used up. m_searchFrom is an offset into the same buffer and has to move
    // with m_pos.
    if (m_pos == m_pending.size() || m_pos > 64 * 1024) {
        m_pending.remove(0, m_pos);
        m_searchFrom = std::max<qsizetype>(0, m_searchFrom - m_pos);
        m_pos = 0;
    }
}

// The line is a view into the pending bytes, valid until they are compacted: a node that sends
// endless tiny chunks costs no allocation per chunk.
bool ResponseParser::takeLine(QByteArrayView& line)
{
    const qsizetype end = m_pending.indexOf("\r\n", m_pos);
    // Without a line end m_pos stays put, and the next feed() tries the same line again. The
    // length limit keeps that repeated search short.
    if (end < 0) {
        if (m_pending.size() - m_pos > maxFramingLine)
            fail(QStringLiteral("分块长度行过长"));
        return false;
    }
    line = QByteArrayView(m_pending.constData() + m_pos, end - m_pos);
    m_pos = end + 2;
    return true;
}

void ResponseParser::advance()
{
    for (;;) {
        const qsizetype available = m_pending.size() - m_pos;
        switch (m_state) {
        case State::head: {
            // The end mark may be split between two pieces, so the search steps back three bytes.
            // If 100 bytes were searched and the last three are CR LF CR, it resumes at 97 and
            // finds the mark once the LF arrives.
            const qsizetype from = std::max(m_pos, m_searchFrom - 3);
            const qsizetype end = m_pending.indexOf("\r\n\r\n", from);
            // An unfinished head is counted with all its bytes so far but not added to
            // m_headBytes, or it would be counted again on the next feed().
            const qsizetype headBytes = m_headBytes + (end < 0 ? available : end + 4 - m_pos);
            if (headBytes > maxHeadBytes)
                fail(QStringLiteral("响应头超过 %1 KiB").arg(maxHeadBytes / 1024));
            if (end < 0) {
                m_searchFrom = m_pending.size();
                return;
            }
            m_headBytes = headBytes;
            parseHead(end);
            // After an interim head the state is still head, and the loop looks for the next one
            // from here, never before m_pos, so the old end mark is not matched again.
            m_searchFrom = m_pos;
            break;
        }
        case State::fixedBody:
        case State::chunkData: {
            if (available == 0)
                return;
            // m_remaining is above zero here, as zero lengths never enter these states. A chunk of
            // 26 with 10 bytes available takes 10, leaves 16 and waits for the next feed().
            const qsizetype take = qsizetype(std::min<qint64>(m_remaining, available));
            takeBody(m_pending.constData() + m_pos, take);
            m_pos += take;
            m_remaining -= take;
            if (m_remaining == 0)
                m_state = m_state == State::fixedBody ? State::done : State::chunkDataEnd;
            break;
        }
        case State::chunkDataEnd:
            if (available < 2)
                return;
            if (m_pending[m_pos] != '\r' || m_pending[m_pos + 1] != '\n')
                fail(QStringLiteral("分块数据后缺少 CRLF"));
            m_pos += 2;
            m_state = State::chunkSize;
            break;
        case State::chunkSize: {
            QByteArrayView line;
            if (!takeLine(line))
                return;
            const auto size = chunkSize(line);
            if (!size)
                fail(QStringLiteral("分块长度行：")
                     + QString::fromLatin1(line.first(std::min<qsizetype>(80, line.size()))));
            // Judged by the announced size, so an oversized chunk is refused before its data is
            // read.
            if (!m_sink && m_response.body.size() + *size > maxResponseBytes)
                throw NWClientError::responseTooLarge();
            m_remaining = *size;
            m_state = *size == 0 ? State::trailers : State::chunkData;
            break;
        }
        // The empty line ends the response: in "0\r\n\r\n" the zero chunk leads here and the next
        // line is empty.
        case State::trailers: {
            QByteArrayView line;
            if (!takeLine(line))
                return;
            if (line.isEmpty())
                m_state = State::done;
            break;
        }
        // This state has no end of its own; finish() closes it.
        case State::untilClose:
            takeBody(m_pending.constData() + m_pos, available);
            m_pos += available;
            return;
        case State::done:
            return;
        }
    }
}

void ResponseParser::parseHead(qsizetype headEnd)
{
    const QByteArrayView headBytes(m_pending.constData() + m_pos, headEnd - m_pos);
    m_pos = headEnd + 4;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString head = utf8(headBytes);
    if (utf8.hasError())
        fail(QStringLiteral("头不是 UTF-8"));

    const QList<QStringView> lines = QStringView(head).split(u"\r\n");
    const QStringView statusLine = lines.front();
    // Runs of spaces count as one separator, and the reason phrase may be missing.
    const auto parts = statusLine.split(u' ', Qt::SkipEmptyParts);
    const auto status = parts.size() >= 2 ? decimalInteger(parts[1]) : std::nullopt;
    if (!status)
        fail(QStringLiteral("状态行：") + statusLine.toString());

    QMap<QString, QString> headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringView line = lines[i];
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        // Split at the first colon, so "host: a:80" keeps "a:80". A repeated name keeps its last
        // value, and the lookups below rely on the lower-case names.
        headers.insert(trimmedHeaderText(line.left(colon)).toLower(), trimmedHeaderText(line.mid(colon + 1)));
    }

    // An interim answer; the real one follows on the same connection.
    if (*status >= 100 && *status < 200 && *status != 101)
        return;

    m_response.status = *status;
    m_response.headers = std::move(headers);
    if (m_headRequest || (*status >= 100 && *status < 200) || *status == 204 || *status == 304) {
        m_state = State::done;
        return;
    }
    // Checked before content-length, which is ignored when both are present. An empty value counts
    // as absent.
    const auto te = m_response.headers.constFind(QStringLiteral("transfer-encoding"));
    if (te != m_response.headers.cend() && !te->isEmpty()) {
        m_state = isChunked(*te) ? State::chunkSize : State::untilClose;
        return;
    }
    const auto cl = m_response.headers.constFind(QStringLiteral("content-length"));
    const auto length = cl != m_response.headers.cend() ? decimalInteger(*cl) : std::nullopt;
    if (length && *length >= 0) {
        if (!m_sink && *length > maxResponseBytes)
            throw NWClientError::responseTooLarge();
        m_remaining = *length;
        m_bodyLength = *length;
        // The cap was checked just above, so a declared length reserves 64 MiB at most.
        if (!m_sink)
            m_response.body.reserve(qsizetype(*length));
        m_state = *length == 0 ? State::done : State::fixedBody;
    } else {
        m_state = State::untilClose;
    }
}

// Moves the response out, so call it once. fail() does not return, hence the cases without a
// break. With 100 bytes declared and 40 remaining, the reason reports 60 received.
Response ResponseParser::finish()
{
    switch (m_state) {
    case State::head:
        fail(QStringLiteral("缺少头结束标记"));
    case State::fixedBody: {
        const QString reason = QStringLiteral("正文不完整：声明 %1 字节，只收到 %2 字节")
                                   .arg(m_bodyLength)
                                   .arg(m_bodyLength - m_remaining);
        // A streamed body is not kept, so there is nothing to mark: its reader learns of the cut here.
        if (m_sink)
            fail(reason);
        m_response.shortBody = NWClientError::httpParse(reason).description();
        break;
    }
    case State::chunkSize:
    case State::chunkData:
    case State::chunkDataEnd:
    case State::trailers:
        fail(QStringLiteral("分块正文不完整"));
    case State::untilClose:
    case State::done:
        break;
    }
    m_state = State::done;
    return std::move(m_response);
}

Response parseHTTP(const QByteArray& bytes)
{
    ResponseParser parser;
    parser.feed(bytes.constData(), bytes.size());
    return parser.finish();
}

} // namespace quillmer::NodeInboxNW
