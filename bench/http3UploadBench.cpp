// Uploads the same 256 MiB in 8 MiB chunks to the simulator, four chunks in flight, over HTTP/3
// (our QUIC client) and over the one-shot HTTP/1.1 client on TLS, five times each, the two paths
// taking turns, and prints the median throughput of each with the min and max and the median of
// the runs' ratios. The simulator checks every chunk's "X-Chunk-Sha256" on both paths.
//
//   bench_http3_upload [--runs N] [--chunks N] [--only http3|http11]
// `--only` runs one path (for a profiler: one path's instructions, no reference).
#include "node/nodeInboxNW.h"
#include "peer/http3Listener.h"
#include "peer/peerServer.h"
#include "platform/http3/http3Client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QRandomGenerator>

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace quillmer;

namespace {

constexpr qsizetype kChunk = 8 * 1024 * 1024;
constexpr int kParallel = 4;
// Changed by --chunks before the worker threads start; they only read it, so it needs no lock. The
// default is 32 chunks of 8 MiB, 256 MiB.
int chunkCount = 32;

// OpenSSL's SHA-256, as the client's own hashing uses; QCryptographicHash would dominate the run.
QByteArray sha256Hex(const QByteArray& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // Sets size to the digest's 32 bytes, which become 64 lower-case hex characters. Sender and
    // route handler both use this function, so their results can be compared byte for byte.
    EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &size, EVP_sha256(), nullptr);
    return QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex();
}

struct Spread {
    double median, min, max;
};

// Needs at least one value, since it reads the front and back. An even count averages the middle
// two: 1, 2, 4, 9 gives 3. The vector is taken by value, so sorting leaves the caller's run order
// alone.
Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

std::string loadAverage()
{
    double load[3] = {};
    // getloadavg returns how many averages it filled in; with fewer than three the line shows "?"
    // instead of partial figures.
    if (getloadavg(load, 3) != 3)
        return "?";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

// Runs `put(index)` for every chunk on kParallel threads; returns MB/s (10^6 bytes).
double measure(const std::function<int(int)>& put)
{
    // The workers' shared queue: each post-increment hands out an index once, so a thread that
    // finishes early takes the next chunk. With 32 chunks the four threads stop on drawing 32 to
    // 35.
    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> workers;
    for (int w = 0; w < kParallel; ++w) {
        workers.emplace_back([&] {
            for (int i = next++; i < chunkCount; i = next++)
                if (put(i) != 200)
                    ++failures;
        });
    }
    // Joining before the clock is read counts the slowest chunk in full, and makes the failure
    // count final.
    for (auto& worker : workers)
        worker.join();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // A failed chunk would still be counted in the bytes below, so one failure ends the program
    // rather than yielding a figure.
    if (failures > 0) {
        std::fprintf(stderr, "%d chunk uploads failed\n", failures.load());
        std::exit(1);
    }
    // For the default 32 chunks this is 268.4 MB; in 2 s that makes 134.2 MB/s.
    return double(kChunk) * chunkCount / 1e6 / seconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    std::string only;
    // Options are read as name and value pairs, so a last argument without a partner is ignored.
    // Numbers below 1, and text that atoi reads as 0, become 1, which leaves at least one run and
    // one chunk.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--chunks") == 0)
            chunkCount = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--only") == 0)
            only = argv[i + 1];
    }

    QByteArray data(kChunk * chunkCount, Qt::Uninitialized);
    QRandomGenerator(42).fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    std::vector<QByteArray> chunks;
    std::vector<QByteArray> hashes;
    for (int i = 0; i < chunkCount; ++i) {
        // fromRawData copies nothing: every chunk points into data, which must stay alive and
        // unchanged until the last upload is done.
        chunks.push_back(QByteArray::fromRawData(data.constData() + i * kChunk, kChunk));
        // The senders' hashes are made here, ahead of the timed runs.
        hashes.push_back(sha256Hex(chunks.back()));
    }

    peer::PeerServer server;
    server.listen();
    peer::Http3Listener listener(server);
    // The HTTP/3 listener takes the port number the server got from its own listen, so that call
    // has to come first. One base URL then serves both clients.
    listener.listen(server.port());
    // A missing header counts as an empty hash, which cannot match, so the reply is 400 and
    // measure counts a failure. This hashing falls inside the timed span on both paths.
    server.route("PUT", QStringLiteral("/v1/mac-inbox/sessions/{id}/chunks/{index}"), [](const peer::PeerRequest& r) {
        const QByteArray hash = sha256Hex(r.body);
        if (r.header("X-Chunk-Sha256").value_or(QByteArray()) != hash)
            return peer::PeerReply::json(400, {{QStringLiteral("error"), QStringLiteral("sha256_mismatch")}});
        return peer::PeerReply::json(200,
                                     {{QStringLiteral("ok"), true}, {QStringLiteral("received_bytes"), r.bodySize}});
    });
    const QString pin = server.identity().sha256Fingerprint();
    const QString base = server.baseUrl() + QStringLiteral("/v1/mac-inbox/sessions/bench/chunks/");

    // Called from four threads at once. Each chunk gets its own request and its own Http3Client,
    // so the workers share only data they read.
    const auto http3Run = [&] {
        return measure([&](int i) {
            Http3Request request;
            request.method = "PUT";
            request.url = QUrl(base + QString::number(i));
            request.headers = {{"Content-Type", "application/octet-stream"}, {"X-Chunk-Sha256", hashes[size_t(i)]}};
            request.body = chunks[size_t(i)];
            request.timeout = std::chrono::seconds(600);
            return Http3Client({.pinnedFingerprintHex = pin}).send(std::move(request)).status;
        });
    };
    // The same URL, method, headers, body, 600 s limit and pinned fingerprint as the HTTP/3 run,
    // leaving the client as the difference between the two figures.
    const auto http11Run = [&] {
        return measure([&](int i) {
            const NodeInboxNW::Headers headers = {
                {QStringLiteral("Content-Type"), QStringLiteral("application/octet-stream")},
                {QStringLiteral("X-Chunk-Sha256"), QString::fromLatin1(hashes[size_t(i)])}};
            return int(NodeInboxNW::request(QUrl(base + QString::number(i)), QStringLiteral("PUT"), headers,
                                            chunks[size_t(i)], 600, pin)
                           .status);
        });
    };

    const std::string loadBefore = loadAverage();
    std::vector<double> http3;
    std::vector<double> http11;
    std::vector<double> ratios;
    for (int run = 0; run < runs; ++run) {
        if (only != "http11")
            http3.push_back(http3Run());
        if (only != "http3")
            http11.push_back(http11Run());
        if (only.empty()) {
            // Pairs the two runs made next to each other, so a slow spell of the machine tends to
            // hit both. The median of these can differ from the ratio of medians: 100, 200, 300
            // against 100, 50, 200 gives 1.5, not 2.
            ratios.push_back(http3.back() / http11.back());
            std::printf("# run %d: http3=%.1f http11=%.1f ratio=%.2f MB/s\n", run + 1, http3.back(), http11.back(),
                        ratios.back());
        }
    }
    const std::string loadAfter = loadAverage();
    const int mib = int(kChunk / (1024 * 1024)) * chunkCount;
    if (only.empty()) {
        const Spread ours = spreadOf(http3);
        const Spread ref = spreadOf(http11);
        const Spread ratio = spreadOf(ratios);
        std::printf("http3_upload_%dMiB_8MiB_chunks ours=%.1f ref=%.1f ratio=%.2f unit=MB/s (median of %d interleaved "
                    "runs; ours %.1f-%.1f, ref %.1f-%.1f, ratio %.2f-%.2f; load before %s, after %s)\n",
                    mib, ours.median, ref.median, ratio.median, runs, ours.min, ours.max, ref.min, ref.max, ratio.min,
                    ratio.max, loadBefore.c_str(), loadAfter.c_str());
    } else {
        // With --only just one of the two vectors has been filled, and spreadOf must be given that
        // one.
        const Spread one = spreadOf(only == "http3" ? http3 : http11);
        std::printf("%s_upload_%dMiB_8MiB_chunks %.1f MB/s (median of %d runs, %.1f-%.1f; load before %s, after %s)\n",
                    only.c_str(), mib, one.median, runs, one.min, one.max, loadBefore.c_str(), loadAfter.c_str());
    }
    return 0;
}
