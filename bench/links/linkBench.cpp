// Uploads over an emulated link: run by scripts/bench --links inside linkEmulator.sh, once per
// link profile. Checks the link first (ping RTT against the profile's, eight TCP streams against
// the rate cap), then puts the simulator (control plane and node, HTTPS and HTTP/3, a real sshd)
// in the node-side namespace and uploads one file from the client side through the real engine
// over each transport the node offers, beside `curl -T` and plain `rsync -e ssh` of the same
// size on the same link. Goodput is file bytes over the time from the first chunk (the task's
// "uploading") to the node's completion (its "success"), in MB/s (10^6 bytes); each figure is
// the median of the runs, with their min and max. For the chunked transports (HTTPS and HTTP/3)
// that time is also split in two: the chunk phase (the first chunk sent to the last chunk
// acknowledged, as goodput) and the tail (the last chunk to "success": the session read,
// completion, the node's check and the event stream, in seconds), and also timed as `curl -T` is:
// from the task queued to "success" (negotiation and session creation included, "_from_queue").
// Each transport's "_wire" line gives the bytes it put on the link per file byte and the share of
// its packets the bottleneck queue dropped. The HTTP/3 lines check that every chunk went over
// QUIC (the task's transport, no fall-back to TCP in its log, every chunk received by the node's
// HTTP/3 listener); when one did not, the line says check=FAIL and the program exits with status 1.
// They also count the QUIC connections the node's listener accepted per upload: one per node per
// upload (none when the upload before left its connection open); more are named with the
// carrier's lines that say why.
//
// With a path change in the forwarder (--path-change of linkForwarder.cpp), it is armed again
// before each upload and the client side forgets the path MTUs its kernel learned, so every
// upload meets the change at the same point; each upload then reports when the change came, the
// longest wait for a chunk after it (the path's recovery) and the time from it to "success".
// With --udp-dropped the path stops carrying UDP: the HTTP/3 upload must end over TCP within 30 s
// of the drop and say so in its log (check=ok(over_tcp_after_udp_drop)) instead of over QUIC;
// each such upload goes through a new engine, as a client that has not seen the drop yet.
//
//   quillmer-link-bench --profile NAME --rate-mbit R --rtt-ms T --size-mib N [--runs K]
//                       [--transports http2,quic,sftp] [--references curl,rsync,h3-per-chunk,h3-one]
//                       [--no-references] [--trace] [--udp-dropped]
//
// --trace prints, per upload, where the chunk phase went (stderr): the chunks in flight over time
// against the in-flight limit, the gaps between one chunk's acknowledgement and the next chunk's
// start, the waits for read-ahead and for the rate limiter, and the task's log.
#include "inMemoryHost.h"
#include "linkNamespace.h"
#include "linkSshd.h"
#include "namedTransportChooser.h"
#include "tcpBulkCheck.h"

#include "api/macSyncAPI.h"
#include "base/clock.h"
#include "peer/controlPlane.h"
#include "peer/http3Listener.h"
#include "peer/nodeInboxPeer.h"
#include "peer/peerReply.h"
#include "peer/peerRequest.h"
#include "peer/peerServer.h"
#include "platform/http3/http3Client.h"
#include "upload/parallelUploadEngine.h"
#include "upload/uploadEngine.h"
#include "upload/waitClock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace quillmer;
using namespace quillmer::bench;

namespace {

struct Profile {
    QString name;
    double rateMbit = 0;
    double rttMs = 0;
    qint64 sizeBytes = 0;
    int runs = 1;
    QStringList transports;
    // The reference figures taken beside ours: curl, rsync, h3-per-chunk, h3-one.
    QStringList references;
    bool trace = false;
    // The path drops UDP mid-upload: HTTP/3 uploads are to end over TCP.
    bool udpDropped = false;

    double capMBps() const { return rateMbit / 8; }
    // Every transfer stops after this long, finished or not.
    int limitSeconds() const { return int(std::max(90.0, 6 * double(sizeBytes) / 1e6 / capMBps())); }
};

void line(const QString& name, double ours, double ref, const char* unit, const QString& extra = {})
{
    std::printf("%s ours=%.2f ref=%.2f ratio=%.3f unit=%s%s\n", qPrintable(name), ours, ref, ref > 0 ? ours / ref : 0.0,
                unit, extra.isEmpty() ? "" : qPrintable(u' ' + extra));
    std::fflush(stdout);
}

// Median, min and max of one figure over the runs.
struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
};

Spread spreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return Spread{median, values.front(), values.back()};
}

void writeRandomFile(const QString& path, qint64 size, quint32 seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (qint64 written = 0; written < size; written += block.size()) {
        generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        file.write(block.constData(), std::min<qint64>(block.size(), size - written));
    }
}

// An address literal as the host part of a URL or of rsync's user@host:path ("[...]" for IPv6).
QString hostPart(const QString& address)
{
    return address.contains(u':') ? u'[' + address + u']' : address;
}

// The median of the RTTs `ping` reports, in ms (one late sample on a busy machine moves the
// average); 0 when none can be read.
double pingMedianMs(const QString& address)
{
    QProcess ping;
    ping.start(QStringLiteral("ping"),
               {QStringLiteral("-c"), QStringLiteral("20"), QStringLiteral("-i"), QStringLiteral("0.2"),
                QStringLiteral("-n"), address});
    ping.waitForFinished(30000);
    // "64 bytes from 10.77.0.2: icmp_seq=1 ttl=64 time=20.4 ms"
    static const QRegularExpression sample(QStringLiteral(R"(time=([\d.]+) ms)"));
    std::vector<double> times;
    for (QRegularExpressionMatchIterator it = sample.globalMatch(QString::fromLocal8Bit(ping.readAllStandardOutput()));
         it.hasNext();)
        times.push_back(it.next().captured(1).toDouble());
    return spreadOf(times).median;
}

// CLOCK_MONOTONIC in ns: the clock the forwarder notes a path change on.
qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Arms the forwarder's path change again (if it has one) and makes the client side's kernel
// forget the path MTUs it learned: the next upload meets the change afresh.
void rearmPathChange()
{
    const qint64 forwarder = qEnvironmentVariableIntValue("QUILLMER_LINK_FORWARDER_PID");
    if (forwarder > 0)
        ::kill(pid_t(forwarder), SIGUSR1);
    QFile flush(QStringLiteral("/proc/sys/net/ipv4/route/flush"));
    if (flush.open(QIODevice::WriteOnly))
        flush.write("1\n");
}

// The forwarder's client->node counters (QUILLMER_LINK_STATS): what was offered to the link, and
// what its queue dropped and its random loss took; and when its path change fired (monotonic ns,
// 0 while it has not).
struct WireCounters {
    qint64 packets = 0;
    qint64 bytes = 0;
    qint64 queueDrops = 0;
    qint64 lost = 0;
    qint64 pathChangedAtNs = 0;

    // The counters as they are now: the forwarder rewrites the file every 50 ms, so this waits
    // that long first. All 0 when there is no file.
    static WireCounters now()
    {
        QThread::msleep(120);
        QFile file(qEnvironmentVariable("QUILLMER_LINK_STATS"));
        WireCounters c;
        if (!file.open(QIODevice::ReadOnly))
            return c;
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        if (fields.size() == 5) {
            c.packets = fields[0].toLongLong();
            c.bytes = fields[1].toLongLong();
            c.queueDrops = fields[2].toLongLong();
            c.lost = fields[3].toLongLong();
            c.pathChangedAtNs = fields[4].toLongLong();
        }
        return c;
    }
    // The counters' growth since `o`, with this one's path change.
    WireCounters operator-(const WireCounters& o) const
    {
        return {packets - o.packets, bytes - o.bytes, queueDrops - o.queueDrops, lost - o.lost, pathChangedAtNs};
    }
};

// One engine upload: goodput over the whole (first chunk to "success"), over the whole as `curl -T`
// is timed (the task queued to "success": negotiation and session creation included), over the
// chunk phase (first chunk to the last chunk acknowledged) and the tail's length; all 0 when it
// did not finish. For HTTP/3, `notOverQuic` says why its chunks did not (all) go over QUIC.
struct Upload {
    double wholeMBps = 0;
    double fromQueueMBps = 0;
    double phaseMBps = 0;
    double tailSeconds = 0;
    WireCounters wire;
    QString notOverQuic;
    // QUIC connections the node's listener accepted during the upload, and when there were more
    // than one, the carrier's lines that say why.
    int quicConnections = 0;
    QStringList carrierEvents;
    // With a path change that fired during the upload: when (s after its first chunk), the
    // longest wait for a chunk after it (from the change to the next chunk collected, or
    // between two), and the time from it to "success"; all -1 without one.
    double changeAfterSeconds = -1;
    double longestWaitAfterChange = -1;
    double successAfterChange = -1;
};

// The node carrier's lines ("quillmer.node.carrier", info) other than a request carried over
// QUIC, and the HTTP/3 client's ("quillmer.http3": a request that failed, an ICMP error),
// collected while an upload runs: what became of a QUIC connection and what the carrier did.
class CarrierLog {
public:
    static CarrierLog& instance()
    {
        static CarrierLog log;
        return log;
    }

    void install() { m_previous = qInstallMessageHandler(&CarrierLog::handler); }

    QStringList take()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_lines, {});
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        CarrierLog& self = instance();
        if (!context.category
            || (qstrcmp(context.category, "quillmer.node.carrier") != 0
                && qstrcmp(context.category, "quillmer.http3") != 0)) {
            if (self.m_previous)
                self.m_previous(type, context, message);
            return;
        }
        if (message.contains(QLatin1String("carried over HTTP/3")))
            return;
        const std::lock_guard lock(self.m_mutex);
        if (self.m_lines.size() < 50)
            self.m_lines.append(message);
    }

    QtMessageHandler m_previous = nullptr;
    std::mutex m_mutex;
    QStringList m_lines;
};

// The engine's chunk lines ("quillmer.upload.chunks", debug) with the moment each was written, in
// seconds on one steady clock, collected while --trace is on.
class ChunkTrace {
public:
    struct Event {
        double at = 0;
        QString kind; // sending, acked, read, limit
        qint64 value = 0; // the chunk's index, or the new limit
        double waitMs = 0; // read: the wait for the chunk's read; sending: the rate limiter's wait
    };

    static ChunkTrace& instance()
    {
        static ChunkTrace trace;
        return trace;
    }

    void install()
    {
        m_clock.start();
        m_previous = qInstallMessageHandler(&ChunkTrace::handler);
    }

    double now() const { return double(m_clock.nsecsElapsed()) / 1e9; }

    std::vector<Event> take()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_events, {});
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        ChunkTrace& self = instance();
        if (!context.category || qstrcmp(context.category, "quillmer.upload.chunks") != 0) {
            if (self.m_previous)
                self.m_previous(type, context, message);
            return;
        }
        // "sending 12 limiter_wait_ms=0.0", "acked 12 bytes=… seconds=… attempts=1",
        // "read 12 read_wait_ms=3.1", "limit 4"
        static const QRegularExpression form(QStringLiteral(R"(^(\w+) (\d+)(?: \w+_wait_ms=([\d.]+))?)"));
        const QRegularExpressionMatch m = form.match(message);
        if (!m.hasMatch())
            return;
        Event event{self.now(), m.captured(1), m.captured(2).toLongLong(), m.captured(3).toDouble()};
        const std::lock_guard lock(self.m_mutex);
        self.m_events.push_back(std::move(event));
    }

    QElapsedTimer m_clock;
    QtMessageHandler m_previous = nullptr;
    std::mutex m_mutex;
    std::vector<Event> m_events;
};

// Where one upload's chunk phase went, from its chunk lines (times in seconds on the trace's
// clock; `phaseStart` is the task's "uploading", `phaseEnd` its last chunk collected).
void printChunkPhase(const QString& what, const std::vector<ChunkTrace::Event>& events, double phaseStart,
                     double phaseEnd)
{
    if (events.empty() || phaseEnd <= phaseStart) {
        std::fprintf(stderr, "  %s: no chunk lines\n", qPrintable(what));
        return;
    }
    int inFlight = 0;
    int limit = 0;
    double last = phaseStart;
    double weighted = 0; // chunk-seconds in flight
    double belowLimit = 0; // seconds with fewer chunks sending than the limit allows
    std::vector<double> gaps; // an acknowledgement to the next chunk's start
    std::vector<double> chunkSeconds;
    std::map<qint64, double> started;
    std::optional<double> lastAcked;
    std::optional<double> firstSent;
    double readWaitMs = 0;
    double limiterWaitMs = 0;
    QStringList limits;
    for (const ChunkTrace::Event& e : events) {
        const double at = std::clamp(e.at, phaseStart, phaseEnd);
        weighted += inFlight * (at - last);
        if (inFlight < limit)
            belowLimit += at - last;
        last = at;
        if (e.kind == QLatin1String("limit")) {
            limit = int(e.value);
            limits << QStringLiteral("%1@%2s").arg(e.value).arg(e.at - phaseStart, 0, 'f', 1);
        } else if (e.kind == QLatin1String("sending")) {
            ++inFlight;
            if (!firstSent)
                firstSent = e.at;
            limiterWaitMs += e.waitMs;
            started[e.value] = e.at;
            if (lastAcked) {
                gaps.push_back(e.at - *lastAcked);
                lastAcked.reset();
            }
        } else if (e.kind == QLatin1String("acked")) {
            inFlight = std::max(inFlight - 1, 0);
            lastAcked = e.at;
            if (const auto found = started.find(e.value); found != started.end())
                chunkSeconds.push_back(e.at - found->second);
        } else if (e.kind == QLatin1String("read")) {
            readWaitMs += e.waitMs;
        }
    }
    weighted += inFlight * (phaseEnd - last);
    const double span = phaseEnd - phaseStart;
    const Spread gap = spreadOf(gaps);
    const Spread chunk = spreadOf(chunkSeconds);
    std::fprintf(stderr,
                 "  %s chunk phase %.2f s: first chunk sent after %.0f ms, last one acknowledged %.0f ms before its "
                 "end; mean in flight %.2f, below the limit %.2f s (%.0f %%), limit %s; "
                 "ack → next start median %.0f ms (max %.0f ms, %zu gaps); chunk time median %.2f s (%.2f–%.2f); "
                 "waits for read-ahead %.0f ms, for the rate limiter %.0f ms in all\n",
                 qPrintable(what), span, (firstSent.value_or(phaseStart) - phaseStart) * 1000,
                 (phaseEnd - lastAcked.value_or(phaseEnd)) * 1000, weighted / span, belowLimit, 100 * belowLimit / span,
                 qPrintable(limits.join(u' ')), gap.median * 1000, gap.max * 1000, gaps.size(), chunk.median, chunk.min,
                 chunk.max, readWaitMs, limiterWaitMs);
}

// The simulator on the node side and the engine on the client side of the link.
class LinkBench {
public:
    LinkBench(const LinkEnvironment& link, const Profile& profile)
        : m_link(link)
        , m_profile(profile)
    {
        const QHostAddress nodeAddress(link.nodeAddress);
        {
            // The server's threads and sockets, and the HTTP/3 socket, belong to the node side.
            const NetworkNamespaceVisit nodeSide(link.nodeNs);
            m_server = std::make_unique<peer::PeerServer>();
            m_server->listen(0, nodeAddress);
            m_quic = std::make_unique<peer::Http3Listener>(*m_server);
            m_quic->listen(m_server->port(), nodeAddress);
        }
        m_server->route("PUT", QStringLiteral("/bench/sink"), [](const peer::PeerRequest&) {
            return peer::PeerReply::json(200, {{"ok", true}});
        });
        m_plane = std::make_unique<peer::ControlPlane>(*m_server);
        peer::ControlPlane::Account account = peer::ControlPlane::demoAccount();
        account.profile.upload.direct_upload = true;
        m_plane->addAccount(account);
        m_node = std::make_unique<peer::NodeInboxPeer>(*m_server, m_dir.filePath(QStringLiteral("node")));
        m_node->setEventInterval(std::chrono::milliseconds(1));
        m_sshd = std::make_unique<LinkSshd>(link.nodeNs, link.nodeAddress, 22);
        QDir().mkpath(staging());
        m_node->setSftpStaging(staging());
        const auto offer = [this](const QString& name, const QString& endpoint) {
            return QJsonObject{{QStringLiteral("name"), name},
                               {QStringLiteral("priority"), 1},
                               {QStringLiteral("endpoint"), endpoint},
                               {QStringLiteral("max_parallel"), 4}};
        };
        m_node->setTransports(QJsonArray{offer(QStringLiteral("http2"), m_server->baseUrl()),
                                         offer(QStringLiteral("quic"), m_server->baseUrl()),
                                         offer(QStringLiteral("sftp"),
                                               QStringLiteral("sftp://%1@%2:%3")
                                                   .arg(m_sshd->user(), hostPart(link.nodeAddress))
                                                   .arg(m_sshd->port()))});
        qputenv("PATH", QFile::encodeName(m_sshd->wrapperDir()) + ':' + qgetenv("PATH"));

        m_api = std::make_unique<MacSyncAPI>(m_server->baseUrl());
        // The simulator's certificate names loopback only; the control plane is reached by the
        // node side's address here. The node's own requests stay pinned to its fingerprint.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_api->setTlsConfiguration(tls);
        m_host.controlPlane = m_api.get();
        m_host.token = m_plane->issueToken(QStringLiteral("demo"));
        m_host.profile = account.profile;
        m_folder.id = QUuid::createUuid();
        m_folder.name = QStringLiteral("剧集");
        m_folder.pathDisplay = m_dir.filePath(QStringLiteral("media"));
        QDir().mkpath(m_folder.pathDisplay);
        m_host.folderList.append(m_folder);
        m_engine = std::make_unique<ParallelUploadEngine>(&m_host, &m_host, &m_chooser, WaitClock::system(), m_clock);
    }

    ~LinkBench()
    {
        m_engine.reset();
        m_quic.reset();
        m_server->stop();
    }

    // One upload of a fresh file through the engine over `transport`.
    Upload ours(const QString& transport, int run)
    {
        const QString path = freshFile(transport, run);
        SyncTask task;
        task.id = QUuid::createUuid();
        task.folderId = m_folder.id;
        task.localPath = path;
        task.fileName = QFileInfo(path).fileName();
        task.sizeBytes = m_profile.sizeBytes;
        task.contentHash = UploadEngine::sha256OfFile(path); // hashing stays outside the timing
        m_host.taskList = {task};
        m_chooser.name = transport;

        if (m_profile.udpDropped) {
            // A client that saw UDP stop on this path keeps to TCP for a while, as it should; each
            // upload here is to meet the drop as a client that has not seen it yet (a new start).
            m_engine = std::make_unique<ParallelUploadEngine>(&m_host, &m_host, &m_chooser, WaitClock::system(),
                                                              m_clock);
        }
        rearmPathChange();
        const WireCounters wireBefore = WireCounters::now();
        const int quicRequestsBefore = m_quic->requestsReceived();
        const int quicConnectionsBefore = m_quic->acceptedConnections();
        CarrierLog::instance().take();
        const QDateTime wallStart = QDateTime::currentDateTimeUtc();
        QElapsedTimer clock;
        clock.start();
        const qint64 clockOrigin = monotonicNs();
        qint64 start = -1;
        qint64 lastChunk = -1;
        qint64 end = -1;
        double traceStart = 0;
        double traceLastChunk = 0;
        std::vector<qint64> collected; // when the task's received bytes grew (a chunk collected)
        qint64 received = -1;
        ChunkTrace::instance().take();
        m_host.afterUpdate = [&](test::InMemoryHost& host, const QUuid& id) {
            const SyncTask& t = *host.task(id);
            if (start < 0 && t.status == SyncTaskStatus::uploading) {
                start = clock.nsecsElapsed();
                traceStart = ChunkTrace::instance().now();
            }
            if (start >= 0 && t.receivedBytes > received) {
                if (received >= 0)
                    collected.push_back(clock.nsecsElapsed());
                received = t.receivedBytes;
            }
            // The update of the last chunk collected: every byte is counted as delivered.
            if (lastChunk < 0 && start >= 0 && t.status == SyncTaskStatus::uploading
                && t.receivedBytes >= t.sizeBytes) {
                lastChunk = clock.nsecsElapsed();
                traceLastChunk = ChunkTrace::instance().now();
            }
            if (end < 0 && t.status == SyncTaskStatus::success)
                end = clock.nsecsElapsed();
        };
        QEventLoop loop;
        QObject::connect(m_engine.get(), &ParallelUploadEngine::idle, &loop, &QEventLoop::quit);
        QTimer::singleShot(m_profile.limitSeconds() * 1000, &loop, &QEventLoop::quit);
        m_engine->kick();
        if (m_engine->isRunning())
            loop.exec();
        const SyncTask done = *m_host.task(task.id);
        if (m_engine->isRunning()) {
            // Out of time: pause the task and let the engine wind down before the next run.
            m_host.updateTask(task.id, [](SyncTask& t) { t.paused = true; });
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        m_host.afterUpdate = nullptr;
        const WireCounters wire = WireCounters::now() - wireBefore;
        const int quicConnections = m_quic->acceptedConnections() - quicConnectionsBefore;
        const QStringList carrierEvents = CarrierLog::instance().take();
        // The path change, on this upload's clock, when it fired during it.
        const qint64 changed = wire.pathChangedAtNs > 0 ? wire.pathChangedAtNs - clockOrigin : -1;
        const auto fellBack = [&done] {
            return std::any_of(done.logs.begin(), done.logs.end(),
                               [](const TaskLogEntry& e) { return e.code == u"downgrade"; });
        };
        QString notOverQuic;
        if (transport == QLatin1String("quic") && m_profile.udpDropped) {
            // The path stopped carrying UDP: the upload must end over TCP soon after, and say so.
            if (end < 0)
                notOverQuic = QStringLiteral("not_finished");
            else if (changed < 0)
                notOverQuic = QStringLiteral("udp_never_dropped");
            else if (done.transportName != QLatin1String("http2") || !fellBack())
                notOverQuic = QStringLiteral("fall_back_not_named(transport=")
                    + done.transportName.value_or(QStringLiteral("none")) + u')';
            else if (double(end - changed) / 1e9 > 30)
                notOverQuic = QStringLiteral("over_tcp_%1s_after_the_drop").arg(double(end - changed) / 1e9, 0, 'f', 1);
        } else if (transport == QLatin1String("quic")) {
            // The figure is HTTP/3's only when every chunk went over QUIC.
            const bool downgraded = fellBack();
            if (done.transportName != QLatin1String("quic"))
                notOverQuic = QStringLiteral("transport=") + done.transportName.value_or(QStringLiteral("none"));
            else if (downgraded)
                notOverQuic = QStringLiteral("fell_back_to_tcp");
            // Every chunk reached the node's HTTP/3 listener (the connection may be one kept
            // from the upload before, so new connections prove nothing).
            const qint64 chunk = std::max<qint64>(done.chunkSize.value_or(1), 1);
            const int chunks = int((m_profile.sizeBytes + chunk - 1) / chunk);
            if (m_quic->requestsReceived() - quicRequestsBefore < chunks)
                notOverQuic = QStringLiteral("chunks_not_at_the_quic_listener");
        }
        if (transport == QLatin1String("quic") && quicConnections > 1) {
            std::fprintf(stderr,
                         "  quic: the node accepted %d QUIC connections in this upload (one expected); what the HTTP/3 "
                         "client and the carrier said:\n",
                         quicConnections);
            for (const QString& event : carrierEvents)
                std::fprintf(stderr, "    %s\n", qPrintable(event.left(200)));
        }
        if (m_profile.trace) {
            if (transport != QLatin1String("sftp"))
                printChunkPhase(transport, ChunkTrace::instance().take(), traceStart,
                                lastChunk >= 0 ? traceLastChunk : ChunkTrace::instance().now());
            // Where the time went: the task's log, in ms from the kick.
            for (const TaskLogEntry& entry : done.logs)
                std::fprintf(stderr, "  %s +%lld ms %s/%s %s\n", qPrintable(transport),
                             static_cast<long long>(wallStart.msecsTo(entry.ts)),
                             qPrintable(entry.stage.value_or(QString())), qPrintable(entry.code),
                             qPrintable(entry.message.left(120)));
        }
        cleanUp(path, task.contentHash);
        if (end < 0 || start < 0) {
            std::fprintf(stderr, "%s over %s: not finished in %d s (%s, %lld bytes received)\n",
                         qPrintable(m_profile.name), qPrintable(transport), m_profile.limitSeconds(),
                         qPrintable(done.error.value_or(QString())), static_cast<long long>(done.receivedBytes));
            Upload unfinished;
            if (transport == QLatin1String("quic"))
                unfinished.notOverQuic = QStringLiteral("not_finished");
            unfinished.quicConnections = quicConnections;
            return unfinished;
        }
        Upload upload;
        upload.wire = wire;
        upload.notOverQuic = notOverQuic;
        upload.quicConnections = quicConnections;
        upload.carrierEvents = carrierEvents;
        if (changed >= start && changed <= end) {
            upload.changeAfterSeconds = double(changed - start) / 1e9;
            upload.successAfterChange = double(end - changed) / 1e9;
            qint64 previous = changed;
            qint64 longest = 0;
            for (const qint64 at : collected) {
                if (at < changed)
                    continue;
                longest = std::max(longest, at - previous);
                previous = at;
            }
            upload.longestWaitAfterChange = double(longest) / 1e9;
        }
        upload.wholeMBps = double(m_profile.sizeBytes) / 1e6 / (double(end - start) / 1e9);
        upload.fromQueueMBps = double(m_profile.sizeBytes) / 1e6 / (double(end) / 1e9);
        if (lastChunk >= start && lastChunk <= end) {
            upload.phaseMBps = double(m_profile.sizeBytes) / 1e6 / std::max(double(lastChunk - start) / 1e9, 1e-6);
            upload.tailSeconds = double(end - lastChunk) / 1e9;
        }
        return upload;
    }

    // `curl -T` of a file of the same size to the node side's HTTPS server, one stream.
    double curl(int run)
    {
        const QString path = freshFile(QStringLiteral("curl"), run);
        QProcess curl;
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-k"), QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                    QStringLiteral("--max-time"), QString::number(m_profile.limitSeconds()), QStringLiteral("-w"),
                    QStringLiteral("%{size_upload} %{time_total}"), QStringLiteral("-T"), path,
                    m_server->baseUrl() + QStringLiteral("/bench/sink")});
        curl.waitForFinished(-1);
        QFile::remove(path);
        const QStringList figures = QString::fromLatin1(curl.readAllStandardOutput()).split(u' ');
        const double seconds = figures.value(1).toDouble();
        return seconds > 0 ? figures.value(0).toDouble() / 1e6 / seconds : 0;
    }

    // Plain `rsync -e ssh` of a file of the same size to the node side's sshd.
    double rsync(int run)
    {
        const QString path = freshFile(QStringLiteral("rsync"), run);
        const QString target = staging() + QStringLiteral("/reference.bin");
        QProcess rsync;
        QElapsedTimer timer;
        timer.start();
        rsync.start(QStringLiteral("timeout"),
                    {QString::number(m_profile.limitSeconds()), QStringLiteral("rsync"), QStringLiteral("-e"),
                     m_sshd->sshWrapper() + QStringLiteral(" -p ") + QString::number(m_sshd->port()),
                     QStringLiteral("--inplace"), path,
                     QStringLiteral("%1@%2:%3").arg(m_sshd->user(), hostPart(m_link.nodeAddress), target)});
        rsync.waitForFinished(-1);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        // --inplace: what arrived is the target's size, also when time ran out.
        const qint64 arrived = QFileInfo(target).size();
        if (rsync.exitCode() != 0)
            std::fprintf(stderr, "%s: rsync reference exit %d, %lld bytes arrived\n", qPrintable(m_profile.name),
                         rsync.exitCode(), static_cast<long long>(arrived));
        QFile::remove(path);
        QFile::remove(target);
        return double(arrived) / 1e6 / seconds;
    }

    // As many bytes as the file in 8 MiB chunks to the node side's HTTP/3 listener without the
    // engine: a fresh connection per chunk with four in flight (what the node carrier does) or,
    // with `oneConnection`, every chunk as a stream of one connection. The sink reads no body, so every chunk sends the same random
    // 8 MiB (a whole file in memory would be 512 MiB). MB/s.
    double http3Chunks(bool oneConnection, int run)
    {
        constexpr qint64 kChunk = 8 * 1024 * 1024;
        QByteArray data(kChunk, Qt::Uninitialized);
        QRandomGenerator(quint32(run) + 17).fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
        std::vector<Http3Request> requests;
        for (qint64 offset = 0; offset < m_profile.sizeBytes; offset += kChunk) {
            Http3Request request;
            request.method = "PUT";
            request.url = QUrl(m_server->baseUrl() + QStringLiteral("/bench/sink"));
            request.body = QByteArray::fromRawData(data.constData(),
                                                   qsizetype(std::min(kChunk, m_profile.sizeBytes - offset)));
            request.timeout = std::chrono::seconds(m_profile.limitSeconds());
            requests.push_back(std::move(request));
        }
        const Http3Client client({.pinnedFingerprintHex = m_server->identity().sha256Fingerprint()});
        std::atomic<int> failures{0};
        QElapsedTimer timer;
        timer.start();
        if (oneConnection) {
            for (const Http3Result& result : client.sendAll(requests))
                failures += result.response && result.response->status == 200 ? 0 : 1;
        } else {
            std::atomic<size_t> next{0};
            std::vector<std::thread> workers;
            for (int w = 0; w < 4; ++w) {
                workers.emplace_back([&] {
                    for (size_t i = next++; i < requests.size(); i = next++) {
                        try {
                            failures += client.send(requests[i]).status == 200 ? 0 : 1;
                        } catch (const Http3Error&) {
                            ++failures;
                        }
                    }
                });
            }
            for (std::thread& worker : workers)
                worker.join();
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (failures > 0)
            std::fprintf(stderr, "%s: %d HTTP/3 chunks failed\n", qPrintable(m_profile.name), failures.load());
        return double(m_profile.sizeBytes) / 1e6 / seconds;
    }

private:
    QString staging() const { return m_dir.filePath(QStringLiteral("sftp-staging")); }

    QString freshFile(const QString& what, int run)
    {
        // A new content every time: the node answers a known hash with "already present".
        const QString path = m_dir.filePath(QStringLiteral("media/%1-%2.bin").arg(what).arg(run));
        writeRandomFile(path, m_profile.sizeBytes, quint32(qHash(what)) ^ quint32(run * 7919 + 1));
        return path;
    }

    void cleanUp(const QString& path, const std::optional<QString>& hash)
    {
        QFile::remove(path);
        if (hash)
            QFile::remove(m_node->storedFilePath(*hash));
        QDir(staging()).removeRecursively();
        QDir().mkpath(staging());
    }

    LinkEnvironment m_link;
    Profile m_profile;
    QTemporaryDir m_dir;
    std::unique_ptr<peer::PeerServer> m_server;
    std::unique_ptr<peer::Http3Listener> m_quic;
    std::unique_ptr<peer::ControlPlane> m_plane;
    std::unique_ptr<peer::NodeInboxPeer> m_node;
    std::unique_ptr<LinkSshd> m_sshd;
    std::unique_ptr<MacSyncAPI> m_api;
    test::InMemoryHost m_host;
    NamedTransportChooser m_chooser;
    SyncFolder m_folder;
    std::unique_ptr<ParallelUploadEngine> m_engine;
    Clock& m_clock = Clock::system();
};

Profile parse(const QCoreApplication& app)
{
    QCommandLineParser parser;
    const QCommandLineOption name(QStringLiteral("profile"), QStringLiteral("Profile name."), QStringLiteral("name"));
    const QCommandLineOption rate(QStringLiteral("rate-mbit"), QStringLiteral("The link's rate cap."),
                                  QStringLiteral("Mbit/s"));
    const QCommandLineOption rtt(QStringLiteral("rtt-ms"), QStringLiteral("The link's round-trip time."),
                                 QStringLiteral("ms"));
    const QCommandLineOption size(QStringLiteral("size-mib"), QStringLiteral("File size."), QStringLiteral("MiB"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Runs per figure."), QStringLiteral("n"),
                                  QStringLiteral("3"));
    const QCommandLineOption transports(QStringLiteral("transports"),
                                        QStringLiteral("The engine's transports to measure."), QStringLiteral("list"),
                                        QStringLiteral("http2,quic,sftp"));
    const QCommandLineOption references(QStringLiteral("references"),
                                        QStringLiteral("The reference figures to take beside ours."),
                                        QStringLiteral("list"), QStringLiteral("curl,rsync,h3-per-chunk,h3-one"));
    const QCommandLineOption noReferences(
        QStringLiteral("no-references"),
        QStringLiteral("Leave out curl, rsync and the bare HTTP/3 figures (when tuning one transport)."));
    const QCommandLineOption trace(QStringLiteral("trace"),
                                   QStringLiteral("Print the task's log of every upload with its times."));
    const QCommandLineOption udpDropped(
        QStringLiteral("udp-dropped"),
        QStringLiteral("The path stops carrying UDP mid-upload: HTTP/3 uploads are to end over TCP."));
    parser.addOptions({name, rate, rtt, size, runs, transports, references, noReferences, trace, udpDropped});
    parser.process(app);
    Profile p;
    p.name = parser.value(name);
    p.rateMbit = parser.value(rate).toDouble();
    p.rttMs = parser.value(rtt).toDouble();
    p.sizeBytes = parser.value(size).toLongLong() * 1024 * 1024;
    p.runs = std::max(1, parser.value(runs).toInt());
    p.transports = parser.value(transports).split(u',', Qt::SkipEmptyParts);
    if (!parser.isSet(noReferences))
        p.references = parser.value(references).split(u',', Qt::SkipEmptyParts);
    p.trace = parser.isSet(trace);
    p.udpDropped = parser.isSet(udpDropped);
    if (p.name.isEmpty() || p.rateMbit <= 0 || p.rttMs <= 0 || p.sizeBytes <= 0)
        parser.showHelp(2);
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    const LinkEnvironment link = LinkEnvironment::fromEnvironment();
    if (!link.isSet()) {
        std::fprintf(stderr,
                     "quillmer-link-bench runs inside bench/links/linkEmulator.sh (see scripts/bench --links)\n");
        return 2;
    }
    try {
        // The whole process lives on the client side; only the simulator visits the node side.
        // This comes before any thread exists, so every later thread starts here too.
        enterNetworkNamespace(link.clientNs);
        QCoreApplication app(argc, argv);
        // One line per chunk would bury the figures; the carrier's lines are collected, not shown.
        CarrierLog::instance().install();
        QLoggingCategory::setFilterRules(
            QStringLiteral("quillmer.*.debug=false\nquillmer.*.info=false\nquillmer.node.carrier.info=true\n"
                           "quillmer.http3.info=true\nquillmer.http3.debug=true"));
        const Profile profile = parse(app);
        if (profile.trace) {
            ChunkTrace::instance().install();
            QLoggingCategory::setFilterRules(QStringLiteral(
                "quillmer.*.debug=false\nquillmer.*.info=false\nquillmer.node.carrier.info=true\n"
                "quillmer.http3.info=true\nquillmer.http3.debug=true\nquillmer.upload.chunks.debug=true"));
        }
        const QString prefix = QStringLiteral("link_") + profile.name;

        const double rtt = pingMedianMs(link.nodeAddress);
        line(prefix + QStringLiteral("_ping_rtt"), rtt, profile.rttMs, "ms",
             std::abs(rtt - profile.rttMs) <= 2 ? QStringLiteral("check=ok") : QStringLiteral("check=FAIL(±2ms)"));
        const double tcp = tcpBulkMbit(link.nodeNs, link.nodeAddress, 8, std::chrono::seconds(3),
                                       std::chrono::seconds(10));
        line(prefix + QStringLiteral("_tcp8_streams"), tcp, profile.rateMbit, "Mbit/s",
             (std::abs(tcp - profile.rateMbit) <= profile.rateMbit * 0.1 ? QStringLiteral("check=ok")
                                                                         : QStringLiteral("check=FAIL(±10%)"))
                 + QStringLiteral(" tcp_congestion=") + qEnvironmentVariable("QUILLMER_LINK_TCP_CONGESTION"));

        LinkBench bench(link, profile);
        const QStringList& transports = profile.transports;
        std::map<QString, std::vector<double>> figures;
        std::map<QString, std::vector<double>> phases;
        std::map<QString, std::vector<double>> tails;
        std::map<QString, std::vector<double>> wholeSeconds;
        std::map<QString, std::vector<double>> fromQueue;
        std::map<QString, std::vector<double>> wirePerByte;
        std::map<QString, std::vector<double>> dropShare;
        std::map<QString, std::vector<double>> lossShare;
        QStringList notOverQuic;
        QStringList quicConnections; // per run
        std::vector<double> changeAfter;
        std::vector<double> longestWaitAfterChange;
        std::vector<double> successAfterChange;
        for (int run = 0; run < profile.runs; ++run) {
            for (const QString& transport : transports) {
                const Upload upload = bench.ours(transport, run);
                figures[transport].push_back(upload.wholeMBps);
                fromQueue[transport].push_back(upload.fromQueueMBps);
                wirePerByte[transport].push_back(double(upload.wire.bytes) / double(profile.sizeBytes));
                const double packets = double(std::max<qint64>(upload.wire.packets, 1));
                dropShare[transport].push_back(double(upload.wire.queueDrops) / packets);
                lossShare[transport].push_back(double(upload.wire.lost) / packets);
                if (!upload.notOverQuic.isEmpty())
                    notOverQuic.append(QStringLiteral("run%1:").arg(run + 1) + upload.notOverQuic);
                if (transport == QLatin1String("quic")) {
                    quicConnections.append(QString::number(upload.quicConnections));
                    if (upload.changeAfterSeconds >= 0) {
                        changeAfter.push_back(upload.changeAfterSeconds);
                        longestWaitAfterChange.push_back(upload.longestWaitAfterChange);
                        successAfterChange.push_back(upload.successAfterChange);
                        std::fprintf(stderr,
                                     "%s run %d: quic path changed %.1f s into the chunk phase; longest wait for a "
                                     "chunk after it %.1f s; success %.1f s after it\n",
                                     qPrintable(profile.name), run + 1, upload.changeAfterSeconds,
                                     upload.longestWaitAfterChange, upload.successAfterChange);
                    }
                }
                if (transport != QLatin1String("sftp")) {
                    phases[transport].push_back(upload.phaseMBps);
                    tails[transport].push_back(upload.tailSeconds);
                    wholeSeconds[transport].push_back(
                        upload.wholeMBps > 0 ? double(profile.sizeBytes) / 1e6 / upload.wholeMBps : 0);
                    std::fprintf(stderr, "%s run %d: %s chunk phase %.2f MB/s, tail %.2f s\n", qPrintable(profile.name),
                                 run + 1, qPrintable(transport), upload.phaseMBps, upload.tailSeconds);
                }
            }
            if (profile.references.contains(QLatin1String("curl")))
                figures[QStringLiteral("curl")].push_back(bench.curl(run));
            if (profile.references.contains(QLatin1String("rsync")))
                figures[QStringLiteral("rsync")].push_back(bench.rsync(run));
            if (profile.references.contains(QLatin1String("h3-per-chunk")))
                figures[QStringLiteral("h3-per-chunk")].push_back(bench.http3Chunks(false, run));
            if (profile.references.contains(QLatin1String("h3-one")))
                figures[QStringLiteral("h3-one")].push_back(bench.http3Chunks(true, run));
            for (const auto& [what, values] : figures)
                std::fprintf(stderr, "%s run %d: %s %.2f MB/s\n", qPrintable(profile.name), run + 1, qPrintable(what),
                             values.back());
        }

        const Spread curl = spreadOf(figures[QStringLiteral("curl")]);
        const Spread rsync = spreadOf(figures[QStringLiteral("rsync")]);
        const double bestRef = std::max(curl.median, rsync.median);
        const double cap = profile.capMBps();
        const auto range = [](const Spread& s) {
            return QStringLiteral("min=%1 max=%2").arg(s.min, 0, 'f', 2).arg(s.max, 0, 'f', 2);
        };
        const QMap<QString, QString> names{{QStringLiteral("http2"), QStringLiteral("https_chunks")},
                                           {QStringLiteral("quic"), QStringLiteral("http3_chunks")},
                                           {QStringLiteral("sftp"), QStringLiteral("rsync_ssh_engine")}};
        const auto quicCheck = [&](const QString& transport) -> QString {
            if (transport != QLatin1String("quic"))
                return QString();
            if (!notOverQuic.isEmpty())
                return QStringLiteral(" check=FAIL(") + notOverQuic.join(u',') + u')';
            return profile.udpDropped ? QStringLiteral(" check=ok(over_tcp_after_udp_drop)")
                                      : QStringLiteral(" check=ok(over_quic)");
        };
        for (const QString& transport : transports) {
            const Spread s = spreadOf(figures[transport]);
            const QString name = prefix + u'_' + names.value(transport, transport);
            line(name, s.median, bestRef, "MB/s",
                 range(s)
                     + QStringLiteral(" vs_curl=%1 vs_cap=%2")
                           .arg(curl.median > 0 ? s.median / curl.median : 0, 0, 'f', 2)
                           .arg(s.median / cap, 0, 'f', 2)
                     + quicCheck(transport));
            // Timed as `curl -T` is: from the task queued (negotiation and session included).
            const Spread queued = spreadOf(fromQueue[transport]);
            line(name + QStringLiteral("_from_queue"), queued.median, curl.median, "MB/s",
                 range(queued) + quicCheck(transport));
            // What the upload put on the link per file byte (headers, acknowledgements in the
            // other direction not counted; resends counted), and the share of its packets that
            // the bottleneck's queue dropped and that random loss took.
            const Spread wire = spreadOf(wirePerByte[transport]);
            const Spread drops = spreadOf(dropShare[transport]);
            const Spread lost = spreadOf(lossShare[transport]);
            std::printf("%s_wire ours=%.3f ref=- ratio=- unit=bytes_per_file_byte %s queue_drops=%.4f "
                        "(min=%.4f max=%.4f) random_loss=%.4f\n",
                        qPrintable(name), wire.median, qPrintable(range(wire)), drops.median, drops.min, drops.max,
                        lost.median);
            std::fflush(stdout);
        }
        // The chunk phase against the cap (and, for HTTP/3, against bare HTTP/3 on the same link),
        // and the tail in seconds with its share of the whole upload.
        const Spread bare = spreadOf(figures[QStringLiteral("h3-per-chunk")]);
        const Spread bareOne = spreadOf(figures[QStringLiteral("h3-one")]);
        for (const QString& transport : transports) {
            if (transport == QLatin1String("sftp"))
                continue;
            const QString name = prefix + u'_' + names.value(transport, transport);
            const Spread phase = spreadOf(phases[transport]);
            QString extra = range(phase);
            if (transport == QLatin1String("quic") && profile.references.contains(QLatin1String("h3-per-chunk"))
                && profile.references.contains(QLatin1String("h3-one")))
                extra += QStringLiteral(" vs_bare_h3_per_chunk=%1 vs_bare_h3_one=%2")
                             .arg(bare.median > 0 ? phase.median / bare.median : 0, 0, 'f', 2)
                             .arg(bareOne.median > 0 ? phase.median / bareOne.median : 0, 0, 'f', 2);
            line(name + QStringLiteral("_phase"), phase.median, cap, "MB/s", extra);
            const Spread tail = spreadOf(tails[transport]);
            const Spread whole = spreadOf(wholeSeconds[transport]);
            std::printf("%s_tail ours=%.2f ref=- ratio=- unit=s %s share=%.2f\n", qPrintable(name), tail.median,
                        qPrintable(range(tail)), whole.median > 0 ? tail.median / whole.median : 0.0);
            std::fflush(stdout);
        }
        if (transports.contains(QLatin1String("quic"))) {
            // The node's QUIC connections per upload: one per node per upload, none when the
            // upload before left its connection open; the reasons for more are printed above.
            std::printf("%s_http3_connections ours=%s ref=1 ratio=- unit=connections_per_upload\n", qPrintable(prefix),
                        qPrintable(quicConnections.join(u',')));
            if (!changeAfter.empty()) {
                const Spread at = spreadOf(changeAfter);
                const Spread wait = spreadOf(longestWaitAfterChange);
                const Spread success = spreadOf(successAfterChange);
                std::printf("%s_http3_path_change ours=%.2f ref=10 ratio=- unit=s_longest_chunk_wait_after_it "
                            "(min=%.2f max=%.2f) changed_at=%.1f_s success_after=%.1f_s (min=%.1f max=%.1f) runs=%zu\n",
                            qPrintable(prefix), wait.median, wait.min, wait.max, at.median, success.median, success.min,
                            success.max, changeAfter.size());
            }
            std::fflush(stdout);
        }
        const int status = notOverQuic.isEmpty() ? 0 : 1;
        line(prefix + QStringLiteral("_rate_cap"), cap, cap, "MB/s");
        if (profile.references.contains(QLatin1String("curl")))
            line(prefix + QStringLiteral("_ref_curl_T"), curl.median, cap, "MB/s", range(curl));
        if (profile.references.contains(QLatin1String("rsync")))
            line(prefix + QStringLiteral("_ref_rsync_ssh"), rsync.median, cap, "MB/s", range(rsync));
        if (!profile.references.contains(QLatin1String("h3-per-chunk"))
            || !profile.references.contains(QLatin1String("h3-one")))
            return status;
        // Without the engine: one QUIC connection per 8 MiB chunk (ours, as the node carrier
        // sent before it shared one connection per node) against all chunks as streams of one
        // connection (ref, as it sends now).
        const Spread perChunk = spreadOf(figures[QStringLiteral("h3-per-chunk")]);
        const Spread oneConnection = spreadOf(figures[QStringLiteral("h3-one")]);
        line(prefix + QStringLiteral("_http3_connection_per_chunk"), perChunk.median, oneConnection.median, "MB/s",
             range(perChunk)
                 + QStringLiteral(" ref_min=%1 ref_max=%2")
                       .arg(oneConnection.min, 0, 'f', 2)
                       .arg(oneConnection.max, 0, 'f', 2));
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillmer-link-bench: %s\n", e.what());
        return 1;
    }
}
