#include "platform/secretService.h"

#include <qt6keychain/keychain.h>

#include <QPointer>

#include <QCoroSignal>

#include <optional>

namespace quillmer::SecretService {

namespace {

Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return Status::ok;
    case QKeychain::EntryNotFound:
        return Status::notFound;
    // Without a session bus QtKeychain reports OtherError; with no backend at all,
    // NoBackendAvailable or NotImplemented. To the caller all of these mean "no keyring".
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
        return Status::unavailable;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        return Status::failed;
    }
    return Status::failed;
}

// Starts the job and awaits its answer for at most `timeout`. The job deletes itself once it has
// finished, also when the wait gave up first. The wait listens before the job starts, so an
// answer given at once is not missed.
template <class Job>
QCoro::Task<Status> run(Job* job, std::chrono::milliseconds timeout)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QCoro::Task<std::optional<QKeychain::Job*>> answer = qCoro(job, &QKeychain::Job::finished, timeout);
    job->start();
    const std::optional<QKeychain::Job*> finished = co_await std::move(answer);
    if (!finished)
        co_return Status::unavailable;
    co_return statusOf((*finished)->error());
}

} // namespace

QCoro::Task<ReadResult> read(QString service, QString account, std::chrono::milliseconds timeout)
{
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    // The job deletes itself later than it announces its answer, so it is still there when the
    // wait resumes; the guard makes sure.
    const QPointer<QKeychain::ReadPasswordJob> guard(job);
    ReadResult result;
    result.status = co_await run(job, timeout);
    if (result.status == Status::ok) {
        if (guard)
            result.value = guard->binaryData();
        else
            result.status = Status::unavailable;
    }
    co_return result;
}

QCoro::Task<Status> write(QString service, QString account, QByteArray value, std::chrono::milliseconds timeout)
{
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setBinaryData(value);
    co_return co_await run(job, timeout);
}

QCoro::Task<Status> remove(QString service, QString account, std::chrono::milliseconds timeout)
{
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    co_return co_await run(job, timeout);
}

} // namespace quillmer::SecretService
