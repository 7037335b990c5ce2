/*
 * Tests the HTTP/1.1 response parser on literal bytes, both through parseHTTP, which takes a whole
 * reply at once, and through ResponseParser, which is fed in pieces. feed() reports when the reply
 * is complete; finish() stands for the end of the input and yields the response or throws. Given a
 * callback, the parser hands body bytes on instead of collecting them. Most expected failures are
 * compared by their exact text, so a change of wording in the parser has to be made here too.
 */
#include "node/responseParser.h"
#include "node/nwClientError.h"
#include "node/responseLimits.h"

#include <gtest/gtest.h>

#include <random>

using namespace quillmer::NodeInboxNW;

namespace {

// Turns the outcome into text, so a table can hold the expected error; a reply that parses gives a
// marker that equals none of the expected descriptions.
QString parseFailure(const QByteArray& bytes)
{
    try {
        parseHTTP(bytes);
    } catch (const NWClientError& e) {
        return e.description();
    }
    return QStringLiteral("<parsed>");
}

} // namespace

TEST(ResponseParser, ReadsStatusHeadersAndBody)
{
    // The odd lines pin what is tolerated: two spaces before the code, blanks around a name, a
    // line without a colon, a value that itself holds a colon, a repeated name whose last value
    // wins, and a length of +3 that keeps abc out of abcde.
    const Response r = parseHTTP("HTTP/1.1  201 Created\r\n"
                                 "  X-Mixed-Case  :  a value  \r\n"
                                 "no colon here\r\n"
                                 "Location: host:8080\r\n"
                                 "x-dup: first\r\nX-DUP: second\r\n"
                                 "Content-Length: +3\r\n\r\nabcde");
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.headers.value("x-mixed-case"), "a value");
    EXPECT_EQ(r.headers.value("location"), "host:8080");
    EXPECT_EQ(r.headers.value("x-dup"), "second");
    EXPECT_EQ(r.body, "abc");
}

TEST(ResponseParser, RefusesWhatIsNotAResponse)
{
    // The head must end in CRLF CRLF; bare line feeds do not count. 2OO is spelt with the letter
    // O, zz is not a hexadecimal size, a chunk of 5 that brings only hel lacks two bytes, and
    // helloXX has other bytes where the CRLF after the chunk belongs.
    const struct {
        QByteArray bytes;
        QString description;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", "HTTP 解析失败：缺少头结束标记"},
        {"HTTP/1.1 200 OK\nContent-Length: 0\n\n", "HTTP 解析失败：缺少头结束标记"},
        {"", "HTTP 解析失败：缺少头结束标记"},
        {"\r\n\r\n", "HTTP 解析失败：状态行："},
        {"HTTP/1.1\r\n\r\n", "HTTP 解析失败：状态行：HTTP/1.1"},
        {"HTTP/1.1 2OO OK\r\n\r\n", "HTTP 解析失败：状态行：HTTP/1.1 2OO OK"},
        {"HTTP/1.1 200 \xff\xfe\r\n\r\n", "HTTP 解析失败：头不是 UTF-8"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n",
         "HTTP 解析失败：分块长度行：zz"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", "HTTP 解析失败：分块正文不完整"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhelloXX0\r\n\r\n",
         "HTTP 解析失败：分块数据后缺少 CRLF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseFailure(c.bytes), c.description) << c.bytes.toStdString();
}

TEST(ResponseParser, KeepsABodyShorterThanItsLengthMarkedAsCut)
{
    // The node may have stored what it was sent, answered, and cut the line: the status stands,
    // and the body is never taken for the whole one.
    const Response cut = parseHTTP("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{\"ok\":");
    EXPECT_EQ(cut.status, 200);
    EXPECT_EQ(cut.body, "{\"ok\":");
    EXPECT_EQ(cut.shortBody, QStringLiteral("HTTP 解析失败：正文不完整：声明 10 字节，只收到 6 字节"));

    const Response whole = parseHTTP("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_FALSE(whole.shortBody);
}

TEST(ResponseParser, FramesTheBody)
{
    // In the first case chunked framing wins over Content-Length: 3, and sizes are hexadecimal: 5
    // bytes, then A, that is 10, give a body of 15. In the last, a 204 has no body whatever length
    // it declares.
    const struct {
        QByteArray bytes;
        qint64 status;
        QByteArray body;
    } cases[] = {
        // Chunked bodies lose their framing, extensions and trailers.
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n"
         "5;ext=1\r\nhello\r\nA\r\n, world!!!\r\n0\r\nX-Trailer: t\r\n\r\n",
         200, "hello, world!!!"},
        // Interim answers are skipped; 101 is final.
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: x\r\n\r\n"
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         200, "ok"},
        {"HTTP/1.1 101 Switching\r\n\r\nrest", 101, ""},
        // A negative or unreadable length counts as absent: the body runs to the close.
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nall of it", 200, "all of it"},
        {"HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\nall of it", 200, "all of it"},
        {"HTTP/1.1 200 OK\r\n\r\nuntil close", 200, "until close"},
        {"HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", 204, ""},
    };
    for (const auto& c : cases) {
        const Response r = parseHTTP(c.bytes);
        EXPECT_EQ(r.status, c.status) << c.bytes.toStdString();
        EXPECT_EQ(r.body, c.body) << c.bytes.toStdString();
    }
}

TEST(ResponseParser, CompletesOnTheDeclaredLengthWithoutTheClose)
{
    ResponseParser parser;
    const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody";
    // One byte at a time, so feed() must stay false up to the last byte but one and turn true on
    // the last, with no end of input to help.
    for (qsizetype i = 0; i + 1 < reply.size(); ++i)
        EXPECT_FALSE(parser.feed(reply.constData() + i, 1));
    EXPECT_TRUE(parser.feed(reply.constData() + reply.size() - 1, 1));
    EXPECT_EQ(parser.finish().body, "body");

    // Built with true, the parser is complete at the blank line and waits for none of the 4000
    // declared bytes, as the answer to a HEAD request needs.
    ResponseParser head(true);
    const QByteArray headReply = "HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n";
    EXPECT_TRUE(head.feed(headReply.constData(), headReply.size()));
}

TEST(ResponseParser, RefusesMoreThanTheLimit)
{
    const QByteArray declared = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(maxResponseBytes + 1)
        + "\r\n\r\n";
    EXPECT_EQ(parseFailure(declared), "节点响应过大（超过 64 MiB），已放弃");

    ResponseParser parser;
    const QByteArray head = "HTTP/1.1 200 OK\r\n\r\n";
    parser.feed(head.constData(), head.size());
    const QByteArray piece(1024 * 1024, 'x');
    bool refused = false;
    try {
        // Without a declared length the running total has to trip the limit: 65 pieces of 1 MiB
        // pass 64 MiB. An error of another kind leaves refused false.
        for (int i = 0; i < 65; ++i)
            parser.feed(piece.constData(), piece.size());
    } catch (const NWClientError& e) {
        refused = e.kind() == NWClientError::Kind::responseTooLarge;
    }
    EXPECT_TRUE(refused);
}

TEST(ResponseParser, CapsTheHeadsTogetherAsSoonAsTheyPassTheLimit)
{
    const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\n";
    const QByteArray line = "X-Filler: " + QByteArray(100, 'a') + "\r\n";
    const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    struct Case {
        const char* name;
        QByteArray start; // sent once
        QByteArray repeated; // then sent until the parser refuses, at most 1 MiB of it
    };
    const Case cases[] = {
        {"endless interim heads", {}, interim},
        {"endless header lines", "HTTP/1.1 200 OK\r\n", line},
        {"a head with no line break", "HTTP/1.1 200 OK\r\nX: ", "a"},
    };
    for (const Case& c : cases) {
        ResponseParser parser;
        QString failure;
        qint64 fed = 0;
        try {
            parser.feed(c.start.constData(), c.start.size());
            // A throw skips the increment, so fed leaves out the piece that was refused. The 1 MiB
            // bound ends the loop if the parser never refuses, and the empty failure then fails
            // the check below.
            for (fed = c.start.size(); fed < 1024 * 1024; fed += c.repeated.size())
                parser.feed(c.repeated.constData(), c.repeated.size());
        } catch (const NWClientError& e) {
            failure = e.description();
        }
        EXPECT_EQ(failure, "HTTP 解析失败：响应头超过 64 KiB") << c.name;
        EXPECT_LE(fed, ResponseParser::maxHeadBytes + c.repeated.size()) << c.name;
    }

    // Just under the cap, interim heads included, the answer is read.
    QByteArray many;
    // The 2 taken off is the body, since only heads count. With a cap of 65536 bytes, interim
    // heads of 25 and a final head of 38, the loop stops at 2619 interim heads: 65475 + 38 = 65513
    // fits, while one more would reach 65538.
    while (many.size() + interim.size() + answer.size() - 2 <= ResponseParser::maxHeadBytes)
        many += interim;
    EXPECT_EQ(parseHTTP(many + answer).body, "ok");
    EXPECT_EQ(parseFailure(many + interim + interim + answer), "HTTP 解析失败：响应头超过 64 KiB");
}

TEST(ResponseParser, StreamsTheBodyWithoutKeepingIt)
{
    const QByteArray chunked =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n";
    QByteArray streamed;
    ResponseParser parser([&](QByteArrayView piece) { streamed += piece.toByteArray(); });
    for (const char c : chunked) {
        if (parser.feed(&c, 1))
            break;
    }
    EXPECT_TRUE(parser.isComplete());
    EXPECT_EQ(streamed, "hello world");
    EXPECT_TRUE(parser.response().body.isEmpty());

    // Streamed, a body may run past the cap of a collected one.
    qint64 total = 0;
    ResponseParser endless([&](QByteArrayView piece) { total += piece.size(); });
    const QByteArray head = "HTTP/1.1 200 OK\r\n\r\n";
    endless.feed(head.constData(), head.size());
    const QByteArray piece(1024 * 1024, 'x');
    for (int i = 0; i < 65; ++i)
        endless.feed(piece.constData(), piece.size());
    EXPECT_EQ(total, 65 * piece.size());

    // Streamed, a body cut short of its length fails: nothing of it was kept to mark as cut.
    QByteArray kept;
    ResponseParser cut([&](QByteArrayView piece) { kept += piece.toByteArray(); });
    const QByteArray shortAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc";
    cut.feed(shortAnswer.constData(), shortAnswer.size());
    QString failure;
    try {
        cut.finish();
    } catch (const NWClientError& e) {
        failure = e.description();
    }
    EXPECT_EQ(kept, "abc");
    EXPECT_EQ(failure, "HTTP 解析失败：正文不完整：声明 10 字节，只收到 3 字节");
}

// Random bytes and mutated replies, fed whole and in random pieces: the parser never crashes and
// gives the same outcome however the bytes are split.
TEST(ResponseParser, RandomInputGivesTheSameOutcomeInAnyPieces)
{
    const QByteArray seeds[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n3;x\r\nabc\r\n0\r\nT: 1\r\n\r\n",
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\ncontent-length: 2\r\n\r\nno",
        "HTTP/1.1 200 OK\r\n\r\nclose-delimited",
    };
    // The fixed seed gives the same inputs in each run, so a failure can be repeated.
    std::mt19937 random(20261212);
    // A reply becomes its status and its body in hex, such as 200|6f6b for ok, and an error its
    // description, so both kinds of outcome compare as one string.
    const auto outcome = [](auto&& feedAll) -> QString {
        try {
            ResponseParser parser;
            feedAll(parser);
            const Response r = parser.finish();
            return QString::number(r.status) + u'|' + QString::fromLatin1(r.body.toHex());
        } catch (const NWClientError& e) {
            return e.description();
        }
    };
    for (int round = 0; round < 4000; ++round) {
        QByteArray bytes = seeds[random() % std::size(seeds)];
        const int edits = int(random() % 6);
        // The empty check matters: a truncate at 0 leaves nothing, and the remainder by a size of
        // 0 would be undefined.
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const qsizetype at = qsizetype(random() % size_t(bytes.size()));
            switch (random() % 4) {
            case 0:
                bytes[at] = char(random() % 256);
                break;
            case 1:
                bytes.remove(at, 1 + qsizetype(random() % 8));
                break;
            case 2:
                bytes.insert(at, "\r\n");
                break;
            default:
                bytes.truncate(at);
                break;
            }
        }
        // Every tenth round drops the edited reply for 0 to 199 random bytes, which makes 400 of
        // the 4000 rounds pure noise.
        if (round % 10 == 0) {
            bytes.resize(qsizetype(random() % 200));
            for (char& c : bytes)
                c = char(random() % 256);
        }
        const QString whole = outcome([&](ResponseParser& p) { p.feed(bytes.constData(), bytes.size()); });
        const QString pieces = outcome([&](ResponseParser& p) {
            qsizetype at = 0;
            // Feeding ends once the reply is complete, so bytes behind it reach just the parser
            // that is fed whole, which must ignore them for the outcomes to match.
            while (at < bytes.size() && !p.isComplete()) {
                const qsizetype n = std::min<qsizetype>(bytes.size() - at, 1 + qsizetype(random() % 7));
                p.feed(bytes.constData() + at, n);
                at += n;
            }
        });
        ASSERT_EQ(whole, pieces) << bytes.toHex().toStdString();
    }
}
