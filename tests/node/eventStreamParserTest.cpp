/*
 * Feeds event-stream bytes to the parser and checks which snapshots come out and when the stream
 * counts as finished. feed returns the snapshots completed so far, isFinished tells whether a
 * final one was seen, and finish hands over a last line that had no line break. The same bytes
 * must give the same result whole, cut once or in tiny pieces. Snapshots are compared by their
 * state text alone.
 */
#include "node/eventStreamParser.h"

#include <gtest/gtest.h>

#include <random>

using namespace quillmer;

namespace {

struct Outcome {
    QStringList states; // state of each snapshot, "-" when absent
    // Taken before finish() is called, so it tells whether the stream ended by its content and not
    // by the end of the body.
    bool finished = false;
    bool operator==(const Outcome&) const = default;
};

Outcome readAll(const QByteArray& stream, bool endOfBody = true)
{
    EventStreamParser parser;
    Outcome o;
    auto take = [&](const QList<InboxSession>& snapshots) {
        for (const auto& s : snapshots)
            o.states << s.state.value_or(QStringLiteral("-"));
    };
    take(parser.feed(stream));
    // Read before finish(), which could still deliver a last line and blur the two kinds of
    // ending.
    o.finished = parser.isFinished();
    if (endOfBody && !o.finished)
        take(parser.finish());
    return o;
}

} // namespace

TEST(EventStreamParser, EndsOnAFinalStateOrAfterDone)
{
    // After "event: done" one more decoded snapshot ends the stream. Data that is not JSON does
    // not use up that turn: in the third case "not-json" is skipped, "x" is taken, and then the
    // stream is finished.
    const struct {
        QByteArray stream;
        QStringList states;
        bool finished; // before the body ends
    } cases[] = {
        {"event: progress\ndata: {\"state\":\"verifying\"}\ndata: {\"state\":\"complete\"}\ndata: "
         "{\"state\":\"late\"}\n",
         {"verifying", "complete"},
         true},
        {"event: done\ndata: {\"state\":\"verifying\"}\ndata: {\"state\":\"late\"}\n", {"verifying"}, true},
        {"event: done\ndata: not-json\ndata: {\"state\":\"x\"}\n", {"x"}, true},
        {"data: {\"state\":\"failed\"}\n", {"failed"}, true},
        // Only the state ends the stream, never the result.
        {"data: {\"result\":\"complete\"}\n", {"-"}, false},
        // Spaces before the JSON, no space before done; other letter cases are not fields.
        {"event:done\ndata:    {\"state\":\"a\"}\n", {"a"}, true},
        {"EVENT: done\nData: {\"state\":\"complete\"}\ndata: {\"state\":\"b\"}\n", {"b"}, false},
        // Comments, ids and empty lines change nothing; a wrong type fails that snapshot only.
        {": hi\nid: 4\nretry: 10\n\ndata: {\"state\":5}\ndata: {\"missing_chunks\":[1,null]}\ndata: {}\n",
         {"-"},
         false},
        // A last line without its line break still counts once the body ends.
        {"data: {\"state\":\"complete\"}", {"complete"}, false},
    };
    for (const auto& c : cases) {
        EventStreamParser parser;
        QStringList states;
        for (const auto& s : parser.feed(c.stream))
            states << s.state.value_or(QStringLiteral("-"));
        EXPECT_EQ(parser.isFinished(), c.finished) << c.stream.toStdString();
        // finish() is called even on a finished parser and must then add nothing: the "late"
        // snapshots stay out.
        for (const auto& s : parser.finish())
            states << s.state.value_or(QStringLiteral("-"));
        EXPECT_EQ(states, c.states) << c.stream.toStdString();
    }
}

TEST(EventStreamParser, LineBreaksMayFallAnywhere)
{
    const QByteArray stream =
        "event: x\r\ndata: {\"state\":\"a\"}\rdata: {\"state\":\"b\"}\r\n\r\ndata: {\"state\":\"complete\"}\n";
    const Outcome whole = readAll(stream);
    // Pins the uncut result first, or a parser that failed the same way for every cut would pass.
    EXPECT_EQ(whole.states, (QStringList{"a", "b", "complete"}));
    // The cut runs from 0 to the full size, so either piece may be empty and "\r\n" is also split
    // in its middle. finish() is not needed, as the stream ends with a line break.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        EventStreamParser parser;
        QStringList states;
        for (const auto& s : parser.feed(QByteArrayView(stream).first(cut)))
            states << *s.state;
        for (const auto& s : parser.feed(QByteArrayView(stream).sliced(cut)))
            states << *s.state;
        EXPECT_EQ(states, whole.states) << "cut at " << cut;
    }
}

TEST(EventStreamParser, DropsAnOverlongLineAndGoesOn)
{
    EventStreamParser parser;
    const QByteArray piece(1024 * 1024, 'x');
    // The line would be valid JSON once closed, so only its length, over 9 MiB in all, can keep it
    // from becoming a snapshot.
    parser.feed("data: {\"state\":\"");
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(parser.feed(piece).isEmpty());
    // The first two characters close the overlong object; the one snapshot returned comes from the
    // line after it.
    const auto after = parser.feed("\"}\ndata: {\"state\":\"complete\"}\n");
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after.front().state, "complete");
}

// Random streams split at random places give the same snapshots as when fed whole, and never
// crash the parser.
TEST(EventStreamParser, RandomStreamsReadTheSameInAnyPieces)
{
    const QByteArray parts[] = {"data: {\"state\":\"verifying\",\"missing_chunks\":[1,\"2\",3]}",
                                "data: {\"state\":\"complete\"}",
                                "event: done",
                                "event: progress",
                                "data: {bad",
                                "data:{}",
                                ": c",
                                "",
                                "\xff\xfe"};
    const QByteArray breaks[] = {"\n", "\r", "\r\n"};
    // A fixed seed gives the same streams on each run, so a failure can be repeated.
    std::mt19937 random(5);
    for (int round = 0; round < 2000; ++round) {
        QByteArray stream;
        const int lines = 1 + int(random() % 8);
        for (int i = 0; i < lines; ++i)
            stream += parts[random() % std::size(parts)] + breaks[random() % std::size(breaks)];
        // Every fifth round, 400 of the 2000, overwrites up to four bytes at random places, which
        // can also destroy or create line breaks.
        if (round % 5 == 0) {
            for (int e = 0; e < 4 && !stream.isEmpty(); ++e)
                stream[qsizetype(random() % size_t(stream.size()))] = char(random() % 256);
        }
        const Outcome whole = readAll(stream);
        EventStreamParser parser;
        Outcome pieces;
        qsizetype at = 0;
        while (at < stream.size()) {
            // Pieces are 1 to 5 bytes long, cut to what is left so that sliced stays in range.
            // Feeding goes on after the parser has finished, so later bytes must yield nothing.
            const qsizetype n = std::min<qsizetype>(stream.size() - at, 1 + qsizetype(random() % 5));
            for (const auto& s : parser.feed(QByteArrayView(stream).sliced(at, n)))
                pieces.states << s.state.value_or(QStringLiteral("-"));
            at += n;
        }
        pieces.finished = parser.isFinished();
        // Has to follow the same rule as readAll, or the two outcomes would differ for reasons
        // outside the parser.
        if (!pieces.finished)
            for (const auto& s : parser.finish())
                pieces.states << s.state.value_or(QStringLiteral("-"));
        // Printed as hex because the stream may hold bytes that are not text.
        ASSERT_EQ(whole, pieces) << stream.toHex().toStdString();
    }
}
