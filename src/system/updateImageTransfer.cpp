#include "system/updateImageTransfer.h"

#include "platform/fileError.h"
#include "system/updateFetch.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <QCoroFuture>

#include <exception>
#include <memory>

namespace quillmer::UpdateImageTransfer {
namespace {

// A file that hashes every byte written to it. Opened unbuffered, so a write that fails (a full
// disk) fails at once with the system's reason, not later at close.
class DigestingFile : public QFile {
public:
    using QFile::QFile;

    QString hexDigest() const { return QString::fromLatin1(m_hash.result().toHex()); }

protected:
    qint64 writeData(const char* data, qint64 length) override
    {
        const qint64 written = QFile::writeData(data, length);
        if (written > 0)
            m_hash.addData(QByteArrayView(data, written));
        return written;
    }

private:
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

struct Job {
    QUrl url;
    std::optional<QSslConfiguration> tls;
    QString path;
    std::chrono::milliseconds idle;
    qint64 maxBytes = 0;
};

struct Outcome {
    std::optional<HttpAnswer> answer;
    std::exception_ptr error;
};

QCoro::Task<> fetchInto(UpdateFetch& fetch, const Job& job, QIODevice* sink, UpdateFetch::Progress progress,
                        Outcome* outcome, QEventLoop* loop)
{
    const QUrl url = job.url;
    const std::chrono::milliseconds idle = job.idle;
    const qint64 maxBytes = job.maxBytes;
    const QString what = QStringLiteral("更新包");
    try {
        outcome->answer = co_await fetch.save(url, idle, maxBytes, what, sink, progress);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    loop->quit();
}

// The whole transfer, on the worker thread: its own event loop drives the fetch, and a request to
// interrupt the thread (the application quitting) aborts it.
ImageTransfer transfer(const Job& job, const UpdateFetch::Progress& progress)
{
    DigestingFile file(job.path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw FileError(FileError::Operation::write, job.path, file.errorString());
    UpdateFetch fetch(job.tls);
    QEventLoop loop;
    QTimer interruption;
    QObject::connect(&interruption, &QTimer::timeout, &loop, [&fetch] {
        if (QThread::currentThread()->isInterruptionRequested())
            fetch.abort();
    });
    interruption.start(50);
    Outcome outcome;
    QCoro::Task<> driver = fetchInto(fetch, job, &file, progress, &outcome, &loop);
    if (!outcome.answer && !outcome.error)
        loop.exec();
    file.close();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    return ImageTransfer{outcome.answer->status, file.hexDigest()};
}

} // namespace

QCoro::Task<ImageTransfer> run(QUrl url, std::optional<QSslConfiguration> tls, QString path,
                               std::chrono::milliseconds idle, qint64 maxBytes, Progress progress)
{
    const Job job{std::move(url), std::move(tls), std::move(path), idle, maxBytes};
    auto promise = std::make_shared<QPromise<ImageTransfer>>();
    QFuture<ImageTransfer> future = promise->future();

    // Progress crosses to this thread as queued calls on `relay`, a child of the thread object,
    // which is deleted only once the worker has ended, after every call it posted.
    auto relay = std::make_shared<QObject*>(nullptr);
    UpdateFetch::Progress relayed = [relay, progress](qint64 received, qint64 total) {
        if (progress)
            QMetaObject::invokeMethod(*relay, [progress, received, total] { progress(received, total); },
                                      Qt::QueuedConnection);
    };
    QThread* worker = QThread::create([promise, job, relayed] {
        promise->start();
        try {
            promise->addResult(transfer(job, relayed));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    worker->setObjectName(QStringLiteral("update-download"));
    *relay = new QObject(worker);
    // Owned by the application, so a transfer still running at quit is cancelled and joined
    // before anything it uses goes away.
    worker->setParent(QCoreApplication::instance());
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, worker, [worker] {
        worker->requestInterruption();
        worker->wait();
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();

    co_return co_await future;
}

} // namespace quillmer::UpdateImageTransfer
