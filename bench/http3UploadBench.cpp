// Uploads the same 256 MiB in 8 MiB chunks to the simulator, four chunks in flight, once over
// HTTP/3 (our QUIC client) and once over the one-shot HTTP/1.1 client on TLS, and prints the
// throughput of each. The simulator checks every chunk's "X-Chunk-Sha256" on both paths.
#include "node/nodeInboxNW.h"
#include "peer/http3Listener.h"
#include "peer/peerServer.h"
#include "platform/http3/http3Client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QRandomGenerator>

#include <openssl/evp.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace quillmer;

namespace {

constexpr qsizetype kChunk = 8 * 1024 * 1024;
constexpr int kChunks = 32;
constexpr int kParallel = 4;

// OpenSSL's SHA-256, as the client's own hashing uses; QCryptographicHash would dominate the run.
QByteArray sha256Hex(const QByteArray& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &size, EVP_sha256(), nullptr);
    return QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex();
}

// Runs `put(index)` for every chunk on kParallel threads; returns MB/s (10^6 bytes).
double measure(const std::function<int(int)>& put)
{
    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> workers;
    for (int w = 0; w < kParallel; ++w) {
        workers.emplace_back([&] {
            for (int i = next++; i < kChunks; i = next++)
                if (put(i) != 200)
                    ++failures;
        });
    }
    for (auto& worker : workers)
        worker.join();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (failures > 0) {
        std::fprintf(stderr, "%d chunk uploads failed\n", failures.load());
        std::exit(1);
    }
    return double(kChunk) * kChunks / 1e6 / seconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    QByteArray data(kChunk * kChunks, Qt::Uninitialized);
    QRandomGenerator(42).fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    std::vector<QByteArray> chunks;
    std::vector<QByteArray> hashes;
    for (int i = 0; i < kChunks; ++i) {
        chunks.push_back(QByteArray::fromRawData(data.constData() + i * kChunk, kChunk));
        hashes.push_back(sha256Hex(chunks.back()));
    }

    peer::PeerServer server;
    server.listen();
    peer::Http3Listener listener(server);
    listener.listen(server.port());
    server.route("PUT", QStringLiteral("/v1/mac-inbox/sessions/{id}/chunks/{index}"), [](const peer::PeerRequest& r) {
        const QByteArray hash = sha256Hex(r.body);
        if (r.header("X-Chunk-Sha256").value_or(QByteArray()) != hash)
            return peer::PeerReply::json(400, {{QStringLiteral("error"), QStringLiteral("sha256_mismatch")}});
        return peer::PeerReply::json(200,
                                     {{QStringLiteral("ok"), true}, {QStringLiteral("received_bytes"), r.bodySize}});
    });
    const QString pin = server.identity().sha256Fingerprint();
    const QString base = server.baseUrl() + QStringLiteral("/v1/mac-inbox/sessions/bench/chunks/");

    const double http3 = measure([&](int i) {
        Http3Request request;
        request.method = "PUT";
        request.url = QUrl(base + QString::number(i));
        request.headers = {{"Content-Type", "application/octet-stream"}, {"X-Chunk-Sha256", hashes[size_t(i)]}};
        request.body = chunks[size_t(i)];
        request.timeout = std::chrono::seconds(600);
        return Http3Client({.pinnedFingerprintHex = pin}).send(std::move(request)).status;
    });
    const double http11 = measure([&](int i) {
        const NodeInboxNW::Headers headers = {
            {QStringLiteral("Content-Type"), QStringLiteral("application/octet-stream")},
            {QStringLiteral("X-Chunk-Sha256"), QString::fromLatin1(hashes[size_t(i)])}};
        return int(NodeInboxNW::request(QUrl(base + QString::number(i)), QStringLiteral("PUT"), headers,
                                        chunks[size_t(i)], 600, pin)
                       .status);
    });

    std::printf("http3_upload_256MiB_8MiB_chunks ours=%.1f ref=%.1f ratio=%.2f unit=MB/s\n", http3, http11,
                http3 / http11);
    return 0;
}
