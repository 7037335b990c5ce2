/*
 * Feeds hand-written HTTP bytes to RequestParser. One test sends three pipelined requests a byte
 * at a time and collects them through take(); the other gives malformed or oversized input to
 * parsers with small limits and checks the failure status.
 */
#include "peer/requestParser.h"

#include <gtest/gtest.h>

using quillmer::peer::RequestParser;

TEST(RequestParser, ReadsPipelinedRequestsFedByteByByte)
{
    // A body with Content-Length, a chunked body and no body follow one another. The chunks of 3
    // and 2 bytes join to "abcde"; the extension and the trailer must not end up in it.
    const QByteArray wire = "POST /v1/a?x=1 HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhello"
                            "PUT /v1/b HTTP/1.1\r\nTransfer-Encoding: chunked\r\nExpect: 100-continue\r\n\r\n"
                            "3;ext=1\r\nabc\r\n2\r\nde\r\n0\r\nTrailer: t\r\n\r\n"
                            "GET /c HTTP/1.1\r\nConnection: close\r\n\r\n";
    RequestParser parser;
    QList<quillmer::peer::PeerRequest> got;
    bool sawContinue = false;
    for (char c : wire) {
        auto state = parser.feed(QByteArrayView(&c, 1));
        // Asked before take(), which would clear the flag.
        if (parser.wantsContinue()) {
            sawContinue = true;
            parser.continueSent();
        }
        // After take(), advance() looks for a further request in the buffer. Here nothing is left,
        // so it returns NeedMore and the loop ends.
        while (state == RequestParser::State::Complete) {
            got.append(parser.take());
            state = parser.advance();
        }
        ASSERT_NE(state, RequestParser::State::Failed);
    }
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].path, "/v1/a");
    EXPECT_EQ(got[0].query, "x=1");
    EXPECT_EQ(got[0].body, "hello");
    EXPECT_EQ(got[1].body, "abcde");
    EXPECT_EQ(got[1].bodySize, 5);
    EXPECT_TRUE(sawContinue);
    EXPECT_EQ(got[2].method, "GET");
    // The last request was already taken, but its "Connection: close" still counts.
    EXPECT_FALSE(parser.keepAlive());
}

TEST(RequestParser, RejectsMalformedInput)
{
    struct Case {
        const char* name;
        QByteArray wire;
        int status;
    };
    RequestParser::Limits small;
    small.maxHeadBytes = 64;
    small.maxBodyBytes = 10;
    // In the integer limit case 3 bytes are stored and 7 are still allowed, so 7fffffffffffffff
    // must give 413; adding it to 3 would overflow.
    const Case cases[] = {
        {"no version", "GET /\r\n\r\n", 400},
        {"folded header", "GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n", 400},
        {"bad length", "POST / HTTP/1.1\r\nContent-Length: -4\r\n\r\n", 400},
        {"bad chunk size", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {"chunk without end", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\naXX", 400},
        {"body too large", "POST / HTTP/1.1\r\nContent-Length: 11\r\n\r\n", 413},
        {"head too large", "GET / HTTP/1.1\r\nX: " + QByteArray(100, 'a'), 431},
        {"chunk size near the integer limit",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
         "3\r\nabc\r\n7fffffffffffffff\r\n",
         413},
        {"trailer without end", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nT: " + QByteArray(100, 'a'),
         431},
    };
    for (const Case& c : cases) {
        // A failed parser stays failed, so each case needs a new one.
        RequestParser parser(small);
        EXPECT_EQ(parser.feed(c.wire), RequestParser::State::Failed) << c.name;
        EXPECT_EQ(parser.failureStatus(), c.status) << c.name;
    }
}
