// Hostile nodes on loopback: answers that never end, arrive a byte at a time or announce more
// than any node sends. Whatever they send, the client's resident memory stays within 100 MiB of
// where it started, and the event stream, read while the node sends at full speed, never holds
// the event loop of the thread that consumes it for 20 ms.
#include "eventLoopLag.h"
#include "hostileServer.h"
#include "residentMemory.h"

#include "node/nodeInboxAPI.h"
#include "support/awaitTask.h"

#include <gtest/gtest.h>

#include <QCoroAsyncGenerator>

#include <algorithm>
#include <iostream>

using namespace quillmer;
using namespace quillmer::test;
using namespace std::chrono_literals;
using Connection = HostileServer::Connection;

namespace {

constexpr qint64 kMemoryRoom = 100LL * 1024 * 1024;
constexpr double kLongestBlockMs = 20;
// In wall-clock time a machine busy with other work may leave the thread unscheduled for a good
// while; a gap this long would still mean the thread waited on the reader (a lock, a join).
constexpr qint64 kLongestWallGapMs = 1000;
// Even the thread's CPU clock is not the client's work alone on a loaded machine: in a virtual
// machine that reports no stolen time, a virtual CPU the host stops while the thread is on it
// charges the stop to the thread (seen here: a single 100 ms "block" with nothing to do, while a
// node trickled a byte a millisecond). A block the client makes comes back each time the same
// node feeds it; such a stop does not. So a stream is read up to this many times and its figures
// are the least of the runs (the first run within the limits ends it).
constexpr int kRunsPerStream = 3;

// How long a hostile node keeps sending: far longer than the client may take to give up on it.
constexpr auto kEndless = 20s;
// How long a hostile event stream is fed before the node closes it.
constexpr auto kFeed = 1500ms;

// Sends `head`, then `piece` over and over (in blocks of about 64 KiB) until `budget` passes or
// the client leaves.
HostileServer::Script endless(QByteArray head, QByteArray piece, std::chrono::milliseconds budget)
{
    return [head, piece, budget](Connection& c) {
        if (!c.send(head))
            return;
        QByteArray block;
        while (block.size() < 64 * 1024)
            block += piece;
        while (c.elapsed() < budget && c.send(block)) {
        }
    };
}

// Sends `bytes`, then `filler` one byte at a time, each a millisecond after the one before.
HostileServer::Script trickled(QByteArray bytes, char filler, std::chrono::milliseconds budget)
{
    return [bytes, filler, budget](Connection& c) {
        if (!c.send(bytes))
            return;
        const char one[1] = {filler};
        while (c.elapsed() < budget && c.send(QByteArrayView(one, 1)))
            std::this_thread::sleep_for(1ms);
    };
}

// Sends `bytes` once.
HostileServer::Script once(QByteArray bytes)
{
    return [bytes](Connection& c) { c.send(bytes); };
}

QByteArray chunk(const QByteArray& data)
{
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

const QByteArray kEventHead = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n";
const QByteArray kChunkedEventHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n";
const QByteArray kHeaderLine = "X-Filler: " + QByteArray(100, 'a') + "\r\n";

double mib(qint64 bytes)
{
    return double(bytes) / (1024 * 1024);
}

struct StreamRun {
    qint64 snapshots = 0;
    QStringList firstStates;
    std::exception_ptr error;
};

QCoro::Task<StreamRun> readEvents(std::shared_ptr<NodeInboxAPI> api)
{
    StreamRun run;
    try {
        auto stream = api->events(QStringLiteral("s"));
        QCORO_FOREACH(const InboxSession& snapshot, stream)
        {
            if (++run.snapshots <= 3)
                run.firstStates << snapshot.state.value_or(QStringLiteral("-"));
        }
    } catch (...) {
        run.error = std::current_exception();
    }
    co_return run;
}

QString errorText(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.description();
    } catch (...) {
        return QStringLiteral("<unknown>");
    }
}

} // namespace

TEST(HostileNode, OneShotAnswersStayWithinTheCaps)
{
    // An endless body ends at the size cap, or at the request's time-out on a machine too busy to
    // read 64 MiB within it; either way the exchange fails and its memory stays bounded.
    const QStringList tooLarge{QStringLiteral("节点响应过大"), QStringLiteral("连接超时")};
    const QStringList headTooLarge{QStringLiteral("HTTP 解析失败：响应头超过 64 KiB")};
    struct Case {
        const char* name;
        HostileServer::Script script;
        QStringList failures; // how the exchange's error text may start
    };
    const Case cases[] = {
        {"endless interim heads", endless({}, "HTTP/1.1 100 Continue\r\n\r\n", kEndless), headTooLarge},
        {"endless header lines", endless("HTTP/1.1 200 OK\r\n", kHeaderLine, kEndless), headTooLarge},
        {"head trickled a byte at a time",
         trickled("HTTP/1.1 200 OK\r\nX-Slow: ", 'a', kEndless),
         {QStringLiteral("连接超时")}},
        {"endless body", endless("HTTP/1.1 200 OK\r\n\r\n", "x", kEndless), tooLarge},
        {"oversized length",
         endless("HTTP/1.1 200 OK\r\nContent-Length: 1099511627776\r\n\r\n", "x", kEndless),
         {QStringLiteral("节点响应过大")}},
        {"endless chunks",
         endless("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", chunk(QByteArray(60000, 'x')), kEndless),
         tooLarge},
        {"endless tiny chunks", endless("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", chunk("x"), kEndless),
         tooLarge},
    };
    for (const Case& c : cases) {
        HostileServer server(c.script);
        const auto api = NodeInboxAPI::create(QString::fromLatin1(server.base()));
        const ResidentMemory memory;
        QString failure;
        try {
            api->fetchCapabilities(api->baseURLString(), std::nullopt, 3);
        } catch (const NodeInboxError& e) {
            failure = e.description();
        }
        const qint64 grown = memory.peakAboveStart();
        std::cout << "[ figures  ] one-shot, " << c.name << ": resident peak +" << mib(grown) << " MiB\n";
        EXPECT_TRUE(
            std::any_of(c.failures.begin(), c.failures.end(), [&](const QString& f) { return failure.startsWith(f); }))
            << c.name << ": " << failure.toStdString();
        EXPECT_LE(grown, kMemoryRoom) << c.name;
    }
}

TEST(HostileNode, TheEventStreamStaysWithinTheCapsAndNeverHoldsTheLoop)
{
    struct Case {
        const char* name;
        HostileServer::Script script;
        bool snapshots; // whether the node sends any snapshot that decodes
        QString failure; // how the stream's error text starts; empty: it ends normally
    };
    QByteArray overlong = kEventHead + "data: {\"state\":\"" + QByteArray(9 * 1024 * 1024, 'x') + "\"}\n";
    overlong += "data: {\"state\":\"complete\"}\n";
    const Case cases[] = {
        {"one endless line", endless(kEventHead + "data: {\"state\":\"", "x", kFeed), false, {}},
        {"endless keep-alive comments in chunks", endless(kChunkedEventHead, chunk(": keep-alive\n"), kFeed), false,
         QStringLiteral("节点响应无效：HTTP 解析失败：分块正文不完整")},
        {"endless header lines", endless("HTTP/1.1 200 OK\r\n", kHeaderLine, kFeed), false,
         QStringLiteral("节点响应无效：HTTP 解析失败：响应头超过 64 KiB")},
        {"endless interim heads", endless({}, "HTTP/1.1 100 Continue\r\n\r\n", kFeed), false,
         QStringLiteral("节点响应无效：HTTP 解析失败：响应头超过 64 KiB")},
        {"head trickled a byte at a time", trickled("HTTP/1.1 200 OK\r\nX-Slow: ", 'a', kFeed), false,
         QStringLiteral("节点响应无效：HTTP 解析失败：缺少头结束标记")},
        {"snapshots at full speed", endless(kEventHead, "data: {\"state\":\"verifying\"}\n", kFeed), true, {}},
        {"an overlong line, then the last snapshot", once(overlong), true, {}},
    };
    for (const Case& c : cases) {
        double leastCpuMs = 0;
        qint64 leastWallMs = 0;
        for (int attempt = 1; attempt <= kRunsPerStream; ++attempt) {
            HostileServer server(c.script);
            const auto api = NodeInboxAPI::create(QString::fromLatin1(server.base()));
            const ResidentMemory memory;
            StreamRun run;
            double longestCpuMs = 0;
            qint64 longestWallMs = 0;
            {
                const EventLoopLag lag;
                run = test::await(readEvents(api));
                longestCpuMs = lag.longestCpuMs();
                longestWallMs = lag.longestWallMs();
            }
            const qint64 grown = memory.peakAboveStart();
            std::cout << "[ figures  ] event stream, " << c.name << " (run " << attempt << "): resident peak +"
                      << mib(grown) << " MiB, longest event-loop block " << longestCpuMs << " ms of CPU ("
                      << longestWallMs << " ms wall), " << run.snapshots << " snapshots\n";
            // How the stream ends, and the memory cap, hold for every run.
            EXPECT_EQ(errorText(run.error).startsWith(c.failure) && (c.failure.isEmpty() == !run.error), true)
                << c.name << ": " << errorText(run.error).toStdString();
            EXPECT_EQ(run.snapshots > 0, c.snapshots) << c.name;
            EXPECT_LE(grown, kMemoryRoom) << c.name;
            leastCpuMs = attempt == 1 ? longestCpuMs : std::min(leastCpuMs, longestCpuMs);
            leastWallMs = attempt == 1 ? longestWallMs : std::min(leastWallMs, longestWallMs);
            if (leastCpuMs < kLongestBlockMs && leastWallMs < kLongestWallGapMs)
                break;
        }
        EXPECT_LT(leastCpuMs, kLongestBlockMs) << c.name;
        EXPECT_LT(leastWallMs, kLongestWallGapMs) << c.name;
    }
}
