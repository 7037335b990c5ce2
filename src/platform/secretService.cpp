#include "platform/secretService.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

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

// Starts the job and waits for its answer. The job deletes itself once it has finished, also
// when the wait gave up first; `onFinished` runs only while the caller still waits.
template <class Job, class OnFinished>
Status run(Job* job, std::chrono::milliseconds timeout, OnFinished onFinished)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);

    QEventLoop loop;
    bool done = false;
    Status status = Status::unavailable;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job*) {
        done = true;
        status = statusOf(job->error());
        if (status == Status::ok)
            onFinished(*job);
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->start();
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return done ? status : Status::unavailable;
}

} // namespace

ReadResult read(const QString& service, const QString& account, std::chrono::milliseconds timeout)
{
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    ReadResult result;
    result.status = run(job, timeout, [&](QKeychain::ReadPasswordJob& finished) {
        result.value = finished.binaryData();
    });
    return result;
}

Status write(const QString& service, const QString& account, const QByteArray& value,
             std::chrono::milliseconds timeout)
{
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setBinaryData(value);
    return run(job, timeout, [](QKeychain::WritePasswordJob&) {});
}

Status remove(const QString& service, const QString& account, std::chrono::milliseconds timeout)
{
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    return run(job, timeout, [](QKeychain::DeletePasswordJob&) {});
}

} // namespace quillmer::SecretService
