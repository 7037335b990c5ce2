// Uploads over HTTP/3 through a router in network namespaces of the test's own: a next hop with a
// smaller MTU that answers with ICMP, and in the middle of an upload an ICMP "host unreachable",
// a path that narrows (the router says so or stays silent, or a forged message claims it), a
// path that stops carrying data and a client address that goes away. Needs root and `ip`; skipped with a message
// elsewhere.
#include "platform/http3/http3Client.h"
#include "platform/http3/http3SharedConnection.h"

#include "peer/http3Listener.h"
#include "peer/peerServer.h"
#include "platform/http3/udpBatchSocket.h"
#include "routedPath.h"
#include "support/testData.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonObject>

#include <cstring>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace quillmer {
using test::RoutedPath;

namespace {

QByteArray sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The simulator's node in the path's node namespace: chunk PUTs checked against their
// "X-Chunk-Sha256", over HTTP/3 on the node's address.
class NodeBehindARouter {
public:
    NodeBehindARouter(RoutedPath& path)
        : m_path(path)
    {
        // Sockets belong to the namespace they are made in; the listener's loops keep them.
        std::exception_ptr failure;
        std::thread([&] {
            try {
                RoutedPath::enter(path.nodeNs());
                m_listener = std::make_unique<peer::Http3Listener>(m_server);
                m_listener->listen(4433, QHostAddress(path.nodeAddress()));
            } catch (...) {
                failure = std::current_exception();
            }
        }).join();
        if (failure)
            std::rethrow_exception(failure);
        m_server.route("PUT", QStringLiteral("/chunks/{index}"), [](const peer::PeerRequest& r) {
            const bool whole = r.header("X-Chunk-Sha256").value_or(QByteArray()) == sha256Hex(r.body);
            return peer::PeerReply::json(whole ? 200 : 400, {{QStringLiteral("received_bytes"), r.bodySize}});
        });
    }

    const peer::Http3Listener& listener() const { return *m_listener; }

    Http3Request chunkPut(int index, const QByteArray& chunk) const
    {
        Http3Request r;
        r.method = "PUT";
        r.url = QUrl(QStringLiteral("https://%1:4433/chunks/%2").arg(m_path.nodeUrlHost()).arg(index));
        r.headers = {{"X-Chunk-Sha256", sha256Hex(chunk)}};
        r.body = chunk;
        r.timeout = 60s;
        return r;
    }

    // Runs the requests from the client namespace, as the client machine would.
    std::vector<Http3Result> sendFromClient(std::vector<Http3Request> requests) const
    {
        std::vector<Http3Result> results;
        inClient([&] { results = Http3Client().sendAll(std::move(requests)); });
        return results;
    }

    // One request over `shared` from the client namespace (the connection's thread starts in it).
    Http3Result sendShared(Http3SharedConnection& shared, Http3Request request) const
    {
        Http3Result result;
        inClient([&] {
            try {
                result.response = shared.send(std::move(request));
            } catch (const Http3Error& error) {
                result.error = error;
            }
        });
        return result;
    }

    // Waits on a thread of its own until the node has received `bytes` and then runs `change`,
    // as a path changes under an upload that has begun.
    std::thread changeAfter(uint64_t bytes, std::function<void()> change) const
    {
        return std::thread([this, bytes, change] {
            for (int waited = 0; m_listener->bytesReceived() < bytes && waited < 60'000; ++waited)
                std::this_thread::sleep_for(1ms);
            change();
        });
    }

private:
    template <class Work>
    void inClient(Work work) const
    {
        std::exception_ptr failure;
        std::thread([&] {
            try {
                RoutedPath::enter(m_path.clientNs());
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        }).join();
        if (failure)
            std::rethrow_exception(failure);
    }

    RoutedPath& m_path;
    peer::PeerServer m_server;
    std::unique_ptr<peer::Http3Listener> m_listener;
};

// None, with the reason in `why`, where the namespaces cannot be made (not root, no ip(8)).
std::unique_ptr<RoutedPath> makePath(RoutedPath::Family family, int hopMtu, std::string& why)
{
    try {
        return std::make_unique<RoutedPath>(family, hopMtu);
    } catch (const std::runtime_error& e) {
        why = e.what();
        return nullptr;
    }
}

TEST(Http3OverARoutedPath, ANarrowNextHopStillCarriesEveryChunkUnfragmented)
{
    const struct {
        const char* name;
        RoutedPath::Family family;
        int hopMtu;
        size_t ipAndUdpHeaders;
    } cases[] = {
        {"IPv4 behind a 1,400-byte hop", RoutedPath::Family::ipv4, 1400, 28},
        {"IPv6 behind a 1,280-byte hop", RoutedPath::Family::ipv6, 1280, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        const auto path = makePath(c.family, c.hopMtu, why);
        if (!path)
            GTEST_SKIP() << why;
        NodeBehindARouter node(*path);
        std::vector<Http3Request> requests;
        std::vector<QByteArray> chunks;
        for (int i = 0; i < 4; ++i) {
            chunks.push_back(test::randomBytes(2 * 1024 * 1024, uint32_t(i + 1)));
            requests.push_back(node.chunkPut(i, chunks.back()));
        }
        const auto results = node.sendFromClient(std::move(requests));
        ASSERT_EQ(results.size(), 4u);
        for (const auto& result : results) {
            ASSERT_FALSE(result.error) << result.error->description().toStdString();
            EXPECT_EQ(result.response->status, 200);
        }
        // Whole datagrams only: none was fragmented on the way and joined again at the node.
        EXPECT_LE(node.listener().largestDatagram(), size_t(c.hopMtu) - c.ipAndUdpHeaders);
        EXPECT_EQ(node.listener().acceptedConnections(), 1);
    }
}

TEST(Http3OverARoutedPath, AnIcmpHostUnreachableMidUploadDoesNotEndTheConnection)
{
    std::string why;
    const auto path = makePath(RoutedPath::Family::ipv4, 1500, why);
    if (!path)
        GTEST_SKIP() << why;
    NodeBehindARouter node(*path);
    const QByteArray body = test::randomBytes(16 * 1024 * 1024, 9);
    Http3Request put = node.chunkPut(0, QByteArray());
    put.headers = {{"X-Chunk-Sha256", sha256Hex(body)}};
    // The body goes in pieces; once a quarter of it is handed over, the router reports the
    // node's host unreachable for one datagram, as a router whose next hop flaps does.
    auto offset = std::make_shared<qsizetype>(0);
    const RoutedPath* router = path.get();
    put.bodySource = [body, offset, router] {
        if (*offset == body.size() / 4)
            router->sendHostUnreachable(router->clientPortTowards(4433), 4433);
        const QByteArray piece = body.mid(*offset, 1024 * 1024);
        *offset += piece.size();
        return piece;
    };
    put.bodySourceLength = body.size();
    put.body.clear();
    std::vector<Http3Request> requests;
    requests.push_back(std::move(put));
    const auto results = node.sendFromClient(std::move(requests));
    ASSERT_EQ(results.size(), 1u);
    ASSERT_FALSE(results[0].error) << results[0].error->description().toStdString();
    EXPECT_EQ(results[0].response->status, 200);
    EXPECT_EQ(node.listener().acceptedConnections(), 1);
}

TEST(Http3OverARoutedPath, AnIcmpMessageNeverMakesTheKernelRefuseADatagramTheFirstLinkCarries)
{
    std::string why;
    const auto path = makePath(RoutedPath::Family::ipv4, 1400, why);
    if (!path)
        GTEST_SKIP() << why;
    sockaddr_in node{};
    node.sin_family = AF_INET;
    node.sin_port = htons(9000);
    inet_pton(AF_INET, path->nodeAddress().toLatin1().constData(), &node.sin_addr);
    // A plain receiver at the node: each read is one datagram as the wire delivered it.
    int receiver = -1;
    std::thread([&] {
        RoutedPath::enter(path->nodeNs());
        receiver = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::bind(receiver, reinterpret_cast<sockaddr*>(&node), sizeof node);
    }).join();
    ASSERT_GE(receiver, 0);
    const auto receivedSizes = [receiver] {
        std::vector<ssize_t> sizes;
        char buffer[65536];
        pollfd p{receiver, POLLIN, 0};
        while (::poll(&p, 1, 500) == 1) {
            const ssize_t size = ::recv(receiver, buffer, sizeof buffer, 0);
            if (size < 0)
                break;
            sizes.push_back(size);
        }
        return sizes;
    };
    const auto sendBatch = [](UdpBatchSocket& socket, size_t segment, int count) {
        socket.startBatch(segment);
        for (int i = 0; i < count; ++i) {
            std::memset(socket.packetSpace(), 'q', segment);
            socket.addPacket(segment);
        }
        return socket.flush();
    };

    size_t learnt = 0;
    UdpBatchSocket::SendOutcome afterForgery = UdpBatchSocket::SendOutcome::failed;
    UdpBatchSocket::SendOutcome tooLargeForTheLink = UdpBatchSocket::SendOutcome::failed;
    int refusal = 0;
    std::thread([&] {
        RoutedPath::enter(path->clientNs());
        UdpBatchSocket socket;
        socket.connectTo(reinterpret_cast<sockaddr*>(&node), sizeof node);
        // One datagram past the narrow hop: the router answers "fragmentation needed", and the
        // kernel learns the path's MTU of 1,400 and reports the message on the socket.
        sendBatch(socket, 1444, 1);
        pollfd p{socket.fd(), POLLERR, 0};
        ::poll(&p, 1, 5000);
        socket.receive([](const UdpBatchSocket::Datagram&) { return true; });
        learnt = socket.largestDatagram();
        // A forged message claims the least MTU there is; datagrams of QUIC's least size still go.
        path->sendFragmentationNeeded(ntohs(reinterpret_cast<const sockaddr_in&>(socket.localAddress()).sin_port), 9000,
                                      552);
        ::poll(&p, 1, 5000);
        socket.receive([](const UdpBatchSocket::Datagram&) { return true; });
        afterForgery = sendBatch(socket, 1200, 5);
        // Larger than the client's own link: refused by the kernel, dropped and reported.
        tooLargeForTheLink = sendBatch(socket, 1600, 1);
        refusal = socket.lastRefusal();
    }).join();
    const std::vector<ssize_t> sizes = receivedSizes();
    ::close(receiver);

    EXPECT_EQ(learnt, 1400u - 28);
    EXPECT_EQ(afterForgery, UdpBatchSocket::SendOutcome::sent);
    EXPECT_EQ(tooLargeForTheLink, UdpBatchSocket::SendOutcome::dropped);
    EXPECT_EQ(refusal, EMSGSIZE);
    EXPECT_EQ(sizes, std::vector<ssize_t>(5, 1200));
}

TEST(Http3OverARoutedPath, AnUploadGoesOnOverItsConnectionWhenThePathNarrowsUnderIt)
{
    enum class Event { narrowed, narrowedSilently, forgedIcmp };
    using Family = RoutedPath::Family;
    const struct {
        const char* name;
        Family family;
        Event event;
        int mtu;
    } cases[] = {
        {"IPv4: the hop narrows to 1,400 and the router says so", Family::ipv4, Event::narrowed, 1400},
        {"IPv4: the hop narrows to 1,400 without a word", Family::ipv4, Event::narrowedSilently, 1400},
        {"IPv4: a forged fragmentation needed at 552", Family::ipv4, Event::forgedIcmp, 552},
        {"IPv6: the hop narrows to 1,280 and the router says so", Family::ipv6, Event::narrowed, 1280},
        {"IPv6: the hop narrows to 1,280 without a word", Family::ipv6, Event::narrowedSilently, 1280},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        const auto path = makePath(c.family, 1500, why);
        if (!path)
            GTEST_SKIP() << why;
        if (c.event == Event::narrowedSilently)
            path->silenceIcmp();
        NodeBehindARouter node(*path);
        // The body goes in pieces; once a quarter of it is handed over (path MTU discovery has
        // long raised the packets to full size by then), the path changes.
        const QByteArray body = test::randomBytes(32 * 1024 * 1024, 11);
        Http3Request put = node.chunkPut(0, QByteArray());
        put.headers = {{"X-Chunk-Sha256", sha256Hex(body)}};
        put.idleTimeout = 20s;
        put.timeout = 120s;
        auto offset = std::make_shared<qsizetype>(0);
        const RoutedPath* router = path.get();
        const Event event = c.event;
        const int mtu = c.mtu;
        put.bodySource = [body, offset, router, event, mtu] {
            if (*offset == body.size() / 4) {
                if (event == Event::forgedIcmp)
                    router->sendFragmentationNeeded(router->clientPortTowards(4433), 4433, mtu);
                else
                    router->narrowHop(mtu);
            }
            const QByteArray piece = body.mid(*offset, 1024 * 1024);
            *offset += piece.size();
            return piece;
        };
        put.bodySourceLength = body.size();
        std::vector<Http3Request> requests;
        requests.push_back(std::move(put));
        const auto results = node.sendFromClient(std::move(requests));
        ASSERT_EQ(results.size(), 1u);
        if (results[0].error) {
            ADD_FAILURE() << results[0].error->description().toStdString();
            continue;
        }
        EXPECT_EQ(results[0].response->status, 200);
        EXPECT_EQ(node.listener().acceptedConnections(), 1);
    }
}

TEST(Http3OverARoutedPath, AClientAddressThatGoesAwayMidUploadMovesTheRequestToANewConnection)
{
    for (const RoutedPath::Family family : {RoutedPath::Family::ipv4, RoutedPath::Family::ipv6}) {
        SCOPED_TRACE(family == RoutedPath::Family::ipv4 ? "IPv4" : "IPv6");
        std::string why;
        const auto path = makePath(family, 1500, why);
        if (!path)
            GTEST_SKIP() << why;
        NodeBehindARouter node(*path);
        Http3SharedConnection shared(Http3ClientOptions{});
        const QByteArray body = test::randomBytes(32 * 1024 * 1024, 12);
        Http3Request put = node.chunkPut(0, body);
        put.idleTimeout = 20s;
        put.timeout = 120s;
        RoutedPath* moving = path.get();
        std::thread change = node.changeAfter(8 * 1024 * 1024, [moving] { moving->moveClientAddress(); });
        const Http3Result result = node.sendShared(shared, std::move(put));
        change.join();
        // Sent again whole from the new address, on a connection of its own; the caller never saw
        // the old one go.
        ASSERT_FALSE(result.error) << result.error->description().toStdString();
        EXPECT_EQ(result.response->status, 200);
        EXPECT_EQ(shared.connectionsOpened(), 2);
        EXPECT_EQ(shared.connectionsLostInARow(), 0);
        EXPECT_EQ(node.listener().acceptedConnections(), 2);
    }
}

TEST(Http3OverARoutedPath, APathThatStopsCarryingDataEndsTheSharedConnectionCountedAsLost)
{
    std::string why;
    const auto path = makePath(RoutedPath::Family::ipv4, 1500, why);
    if (!path)
        GTEST_SKIP() << why;
    NodeBehindARouter node(*path);
    Http3ClientOptions options;
    options.stalledPathLimit = 3s;
    Http3SharedConnection shared(options);
    Http3Request put = node.chunkPut(0, test::randomBytes(32 * 1024 * 1024, 13));
    put.idleTimeout = 60s; // longer than the stall: the path, not the request, ends it
    put.timeout = 120s;
    const RoutedPath* router = path.get();
    std::thread change = node.changeAfter(8 * 1024 * 1024, [router] { router->dropTrafficToNode(); });
    int lostWhenThrown = -1;
    Http3Result result;
    std::thread([&] {
        RoutedPath::enter(path->clientNs());
        try {
            result.response = shared.send(std::move(put));
        } catch (const Http3Error& error) {
            lostWhenThrown = shared.connectionsLostInARow();
            result.error = error;
        }
    }).join();
    change.join();
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind(), Http3Error::Kind::pathStalled) << result.error->description().toStdString();
    EXPECT_TRUE(result.error->connectionLost());
    EXPECT_TRUE(result.error->requestSent());
    EXPECT_EQ(lostWhenThrown, 1) << "counted before the request learnt of it";
}

} // namespace

} // namespace quillmer
