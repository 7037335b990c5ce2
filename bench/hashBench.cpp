// Hashing a 1 GiB file: UploadEngine's SHA-256 (on a worker, awaited) beside `openssl dgst -sha256`
// on the same file, best of three runs each, taken in turns so both see the same page cache.
#include "upload/uploadEngine.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr qint64 kFileSize = qint64(1) << 30;

// Fills the file with 1024 blocks of 1 MiB, which divide kFileSize exactly, so the last write
// needs no trimming. Ends the process with status 1 when the file cannot be opened.
QString writeTestFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("bench.bin"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::exit(1);
    QByteArray block(1 << 20, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run of the program.
    QRandomGenerator generator(7);
    for (qint64 written = 0; written < kFileSize; written += block.size()) {
        generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        file.write(block);
    }
    return path;
}

QString opensslHash(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("openssl"),
                  {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-r"), path});
    process.waitForFinished(-1);
    // With -r the digest comes first on the line, and SHA-256 is 64 hex digits, so the cut drops
    // the file name. If openssl cannot be started the result is empty.
    return QString::fromLatin1(process.readAllStandardOutput().left(64));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = writeTestFile(dir);
    QThreadPool pool;

    // Start values in seconds, far above a real round, so the first round replaces them.
    double oursBest = 1e9;
    double refBest = 1e9;
    QString ours;
    QString ref;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        // Blocks main until the coroutine finishes, so the timing includes the hand-over to the
        // pool's worker and back.
        ours = QCoro::waitFor(quillmer::UploadEngine::sha256(path, &pool));
        oursBest = std::min(oursBest, timer.nsecsElapsed() / 1e9);

        timer.start();
        ref = opensslHash(path);
        refBest = std::min(refBest, timer.nsecsElapsed() / 1e9);
    }
    if (ours != ref) {
        std::fprintf(stderr, "hash mismatch: %s vs %s\n", qPrintable(ours), qPrintable(ref));
        return 1;
    }
    const double mb = double(kFileSize) / 1e6;
    // Throughput is the inverse of time, hence refBest on top: 2 s against 4 s gives 536.9 and
    // 268.4 MB/s, ratio 2.000.
    std::printf("hash_1gib ours=%.1f ref=%.1f ratio=%.3f unit=MB/s\n", mb / oursBest, mb / refBest, refBest / oursBest);
    return 0;
}
