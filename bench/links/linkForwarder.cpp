// The forwarder of the link emulator: opens a TUN device in each of two network namespaces
// (client side and node side) and carries every IP packet from one to the other through a
// LinkDirection per direction: rate cap with a drop-tail queue, one-way delay, order-keeping
// jitter and random loss. Run as root by linkEmulator.sh, which creates the namespaces,
// addresses the devices once "ready" is printed, and removes everything again.
//
//   quillmer-link-forwarder --client-ns NS --node-ns NS [--device NAME] --rate-mbit R --rtt-ms T
//       [--jitter-ms J] [--loss-percent P] [--bursts ENTER,LEAVE,LOSS_IN_BAD (percent)]
//       [--queue-bytes B] [--seed S] [--unreachable-after-udp-bytes N] [--path-change CHANGE]
//
// RTT and jitter are round-trip figures: each direction gets half of them.
// --unreachable-after-udp-bytes N: the IPv4 UDP packet from the client side that brings the UDP
// bytes offered to N is dropped and answered with one ICMP "host unreachable" (the
// administratively prohibited code, which the kernel reports to a connected socket), as a router
// or firewall on the way may send mid-transfer; everything before and after passes as usual.
// Only UDP counts, so the link checks over TCP beforehand do not move the moment.
// --path-change CHANGE: the path changes mid-transfer (see PathChange: "mtu-drop:BYTES:MTU:icmp",
// "mtu-drop:BYTES:MTU:silent", "forged-frag-needed:BYTES:MTU", "udp-drop:BYTES"). SIGUSR1 arms it
// again: the path is restored and BYTES count from then on, so each upload of a run meets the
// change at the same point of its own.
#include "linkModel.h"
#include "pathChange.h"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

using namespace quillmer::bench;

namespace {

volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_rearm = 0;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "quillmer-link-forwarder: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

std::int64_t nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A TUN device (IP packets, no extra header) created inside the named namespace. The device
// lives as long as the descriptor, so it vanishes with this process.
int openTunIn(const std::string& ns, const std::string& device)
{
    const int nsFd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    if (nsFd < 0 || ::setns(nsFd, CLONE_NEWNET) != 0)
        fail("cannot enter namespace " + ns);
    ::close(nsFd);
    const int fd = ::open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        fail("cannot open /dev/net/tun");
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::snprintf(request.ifr_name, IFNAMSIZ, "%s", device.c_str());
    if (::ioctl(fd, TUNSETIFF, &request) != 0)
        fail("cannot create " + device + " in " + ns);
    return fd;
}

// The ones' complement sum of 16-bit words that IPv4 and ICMP headers carry.
std::uint16_t internetChecksum(const unsigned char* data, size_t size)
{
    std::uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += std::uint32_t(data[i] << 8 | data[i + 1]);
    if (size % 2)
        sum += std::uint32_t(data[size - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return htons(std::uint16_t(~sum));
}

bool isIpv4Udp(const unsigned char* packet, size_t size)
{
    return size >= 28 && packet[0] >> 4 == 4 && packet[9] == IPPROTO_UDP;
}

// Writes to `fd` an ICMP "destination unreachable" of `code` from an IPv4 packet's destination
// back to its sender, quoting the packet's IP header and the first 8 bytes after it, as a router
// does; "fragmentation needed" names the next hop's `mtu`.
bool answerIcmp(int fd, const unsigned char* packet, size_t size, std::uint8_t code, int mtu = 0)
{
    const size_t quoted = std::min(size, size_t(packet[0] & 0x0f) * 4 + 8);
    std::vector<unsigned char> reply(20 + 8 + quoted, 0);
    reply[0] = 0x45;
    reply[2] = std::uint8_t(reply.size() >> 8);
    reply[3] = std::uint8_t(reply.size());
    reply[8] = 64; // TTL
    reply[9] = IPPROTO_ICMP;
    std::memcpy(&reply[12], packet + 16, 4); // from the packet's destination
    std::memcpy(&reply[16], packet + 12, 4); // to its source
    const std::uint16_t ipSum = internetChecksum(reply.data(), 20);
    std::memcpy(&reply[10], &ipSum, 2);
    reply[20] = ICMP_DEST_UNREACH;
    reply[21] = code;
    reply[26] = std::uint8_t(mtu >> 8);
    reply[27] = std::uint8_t(mtu);
    std::memcpy(&reply[28], packet, quoted);
    const std::uint16_t icmpSum = internetChecksum(&reply[20], reply.size() - 20);
    std::memcpy(&reply[22], &icmpSum, 2);
    return ::write(fd, reply.data(), reply.size()) == ssize_t(reply.size());
}

struct Packet {
    std::int64_t arrival;
    std::vector<char> bytes;
};

// One direction: packets read from `from`, held until their arrival time, written to `to`.
struct Path {
    int from;
    int to;
    LinkDirection link;
    std::deque<Packet> inFlight; // arrival times never decrease, so this is a time-ordered queue
    std::int64_t forwarded = 0;
    std::int64_t offeredPackets = 0; // read from the sending side, dropped or not
    std::int64_t offeredBytes = 0;
    // The IPv4 UDP packet that brings the UDP bytes offered to this many is answered with ICMP
    // "host unreachable" instead of carried; -1 for never, and again -1 once it is sent.
    std::int64_t unreachableAfterUdpBytes = -1;
    std::int64_t offeredUdpBytes = 0;
};

void readAll(Path& path, PathChangeState& change, bool fromClient)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(path.from, buffer, sizeof buffer);
        if (n <= 0)
            return;
        ++path.offeredPackets;
        path.offeredBytes += n;
        const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
        if (isIpv4Udp(bytes, size_t(n)))
            path.offeredUdpBytes += n;
        if (path.unreachableAfterUdpBytes >= 0 && path.offeredUdpBytes >= path.unreachableAfterUdpBytes
            && isIpv4Udp(bytes, size_t(n)) && answerIcmp(path.from, bytes, size_t(n), ICMP_HOST_ANO)) {
            path.unreachableAfterUdpBytes = -1;
            std::fprintf(stderr, "quillmer-link-forwarder: answered one packet with ICMP host unreachable\n");
            continue;
        }
        const std::int64_t now = nowNs();
        const PathVerdict verdict = change.judge(bytes, size_t(n), fromClient, now);
        if (verdict.answerFragmentationNeeded)
            answerIcmp(path.from, bytes, size_t(n), ICMP_FRAG_NEEDED, verdict.mtu);
        if (!verdict.carry)
            continue;
        if (const auto arrival = path.link.offer(now, n))
            path.inFlight.push_back(Packet{*arrival, std::vector<char>(buffer, buffer + n)});
    }
}

void deliverDue(Path& path, std::int64_t now)
{
    while (!path.inFlight.empty() && path.inFlight.front().arrival <= now) {
        const Packet& packet = path.inFlight.front();
        if (::write(path.to, packet.bytes.data(), packet.bytes.size()) > 0)
            ++path.forwarded;
        path.inFlight.pop_front();
    }
}

struct Options {
    std::string clientNs;
    std::string nodeNs;
    std::string device = "qlk0";
    LinkParams link;
    std::uint64_t seed = 1;
    std::string statsFile; // where the counters are kept up to date; none when empty
    std::int64_t unreachableAfterUdpBytes = -1;
    PathChange change;
};

// Writes the client->node counters to `file` (replaced whole, so a reader never sees half):
// "offered_packets offered_bytes queue_drops lost path_changed_at_ns" (the last 0 while the
// path change has not fired since it was armed).
void writeStats(const std::string& file, const Path& path, const PathChangeState& change)
{
    const std::string partial = file + ".new";
    if (FILE* out = std::fopen(partial.c_str(), "w")) {
        std::fprintf(out, "%lld %lld %lld %lld %lld\n", (long long)path.offeredPackets, (long long)path.offeredBytes,
                     (long long)path.link.queueDrops(), (long long)path.link.lossDrops(),
                     (long long)change.firedAtNs());
        std::fclose(out);
        std::rename(partial.c_str(), file.c_str());
    }
}

Options parse(int argc, char** argv)
{
    Options o;
    double rttMs = 0;
    double jitterMs = 0;
    std::int64_t queueBytes = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--client-ns")
            o.clientNs = value;
        else if (key == "--node-ns")
            o.nodeNs = value;
        else if (key == "--device")
            o.device = value;
        else if (key == "--rate-mbit")
            o.link.rateBitsPerSecond = std::atof(value) * 1e6;
        else if (key == "--rtt-ms")
            rttMs = std::atof(value);
        else if (key == "--jitter-ms")
            jitterMs = std::atof(value);
        else if (key == "--loss-percent")
            o.link.loss = std::atof(value) / 100.0;
        else if (key == "--bursts") {
            GilbertElliott ge;
            if (std::sscanf(value, "%lf,%lf,%lf", &ge.enterBad, &ge.leaveBad, &ge.lossInBad) != 3) {
                std::fprintf(stderr, "--bursts wants ENTER,LEAVE,LOSS_IN_BAD in percent\n");
                std::exit(2);
            }
            ge.enterBad /= 100.0;
            ge.leaveBad /= 100.0;
            ge.lossInBad /= 100.0;
            o.link.bursts = ge;
        } else if (key == "--queue-bytes")
            queueBytes = std::atoll(value);
        else if (key == "--stats")
            o.statsFile = value;
        else if (key == "--unreachable-after-udp-bytes")
            o.unreachableAfterUdpBytes = std::atoll(value);
        else if (key == "--path-change") {
            o.change = PathChange::parse(value);
            if (o.change.kind == PathChange::Kind::none) {
                std::fprintf(stderr,
                             "--path-change wants mtu-drop:BYTES:MTU:icmp|silent, forged-frag-needed:BYTES:MTU "
                             "or udp-drop:BYTES\n");
                std::exit(2);
            }
        } else if (key == "--seed")
            o.seed = std::strtoull(value, nullptr, 10);
        else {
            std::fprintf(stderr, "unknown option %s\n", key.c_str());
            std::exit(2);
        }
    }
    if (o.clientNs.empty() || o.nodeNs.empty() || o.link.rateBitsPerSecond <= 0) {
        std::fprintf(stderr,
                     "usage: quillmer-link-forwarder --client-ns NS --node-ns NS --rate-mbit R --rtt-ms T ...\n");
        std::exit(2);
    }
    o.link.delay = std::chrono::nanoseconds(std::int64_t(rttMs / 2 * 1e6));
    o.link.jitter = std::chrono::nanoseconds(std::int64_t(jitterMs / 2 * 1e6));
    // Default queue: one bandwidth-delay product, and never less than a few full packets.
    const auto bdp = std::int64_t(o.link.rateBitsPerSecond / 8 * rttMs / 1000);
    o.link.queueBytes = queueBytes >= 0 ? queueBytes : std::max<std::int64_t>(bdp, 16 * 1500);
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    std::signal(SIGINT, [](int) { g_stop = 1; });
    std::signal(SIGHUP, [](int) { g_stop = 1; });
    std::signal(SIGUSR1, [](int) { g_rearm = 1; });
    // Wake-ups within microseconds: at 200 Mbit/s a full packet takes 60 µs on the wire. A low
    // real-time priority keeps the link's timing when other work loads every core; the loop
    // only ever sleeps in ppoll(), so it cannot starve the machine.
    ::prctl(PR_SET_TIMERSLACK, 1000UL);
    const sched_param priority{10};
    if (::sched_setscheduler(0, SCHED_FIFO, &priority) != 0)
        std::fprintf(stderr, "quillmer-link-forwarder: no real-time priority (%s); timing may suffer under load\n",
                     std::strerror(errno));

    const int clientFd = openTunIn(options.clientNs, options.device);
    const int nodeFd = openTunIn(options.nodeNs, options.device);
    Path paths[2] = {
        Path{clientFd, nodeFd, LinkDirection(options.link, options.seed), {}},
        Path{nodeFd, clientFd, LinkDirection(options.link, options.seed * 7919 + 1), {}},
    };
    paths[0].unreachableAfterUdpBytes = options.unreachableAfterUdpBytes;
    PathChangeState change(options.change);
    std::printf("ready\n");
    std::fflush(stdout);

    pollfd fds[2] = {{clientFd, POLLIN, 0}, {nodeFd, POLLIN, 0}};
    std::int64_t statsDue = 0;
    while (!g_stop) {
        if (g_rearm) {
            g_rearm = 0;
            change.arm();
            statsDue = 0;
        }
        std::int64_t now = nowNs();
        if (!options.statsFile.empty() && now >= statsDue) {
            writeStats(options.statsFile, paths[0], change);
            statsDue = now + 50000000; // every 50 ms: a reader waits that long for current figures
        }
        std::int64_t next = now + 100000000; // wake at least every 100 ms to see a stop
        for (Path& path : paths) {
            if (!path.inFlight.empty())
                next = std::min(next, path.inFlight.front().arrival);
        }
        const std::int64_t waitNs = std::max<std::int64_t>(0, next - now);
        const timespec timeout{time_t(waitNs / 1000000000), long(waitNs % 1000000000)};
        if (::ppoll(fds, 2, &timeout, nullptr) < 0 && errno != EINTR)
            fail("ppoll");
        readAll(paths[0], change, true);
        readAll(paths[1], change, false);
        now = nowNs();
        deliverDue(paths[0], now);
        deliverDue(paths[1], now);
    }
    for (const char* name : {"client->node", "node->client"}) {
        const Path& path = paths[name[0] == 'c' ? 0 : 1];
        std::fprintf(stderr, "%s: forwarded %lld, queue drops %lld, lost %lld\n", name, (long long)path.forwarded,
                     (long long)path.link.queueDrops(), (long long)path.link.lossDrops());
    }
    return 0;
}
