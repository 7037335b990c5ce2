#include "node/eventStreamReader.h"

#include "peer/peerServer.h"

#include <QSemaphore>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

using namespace quillmer;

namespace {

// The owner's thread never waits for the worker: a reader dropped while its worker is held up
// (here inside the certificate check of the handshake, as a busy machine may hold it anywhere)
// is gone at once, and the worker ends on its own once it runs again.
TEST(EventStreamReader, GoesAtOnceWhileItsWorkerIsHeldUp)
{
    peer::PeerServer server;
    server.listen();
    QSemaphore entered;
    QSemaphore release;
    std::atomic<bool> workerReleased{false};

    EventStreamReader::Request request;
    request.url = QUrl(server.baseUrl() + QStringLiteral("/v1/mac-inbox/sessions/s/events"));
    request.checkCertificate = [&](const QString&) {
        entered.release();
        // Held until the test lets go, or for 5 s when the reader waits for it.
        workerReleased = release.tryAcquire(1, 5000);
    };
    auto reader = std::make_unique<EventStreamReader>(request);
    ASSERT_TRUE(entered.tryAcquire(1, 10000));

    reader.reset();
    // The reader went while its worker was still held.
    release.release();
    EXPECT_TRUE(EventStreamReader::endAll(std::chrono::seconds(30)));
    EXPECT_TRUE(workerReleased);
}

} // namespace
