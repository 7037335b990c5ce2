/*
 * Turns the record of a sent request into a line in its task's log. The hook copies the record
 * into a queued call on the application object, so the sending thread does not wait and the entry
 * is built later.
 */
#include "upload/requestDiagnostics.h"

#include "upload/engineHost.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace quillmer::RequestDiagnostics {

TaskLogEntry logEntry(const RequestDebug& record, const QDateTime& now)
{
    TaskLogEntry entry;
    entry.id = QUuid::createUuid();
    entry.ts = now;
    entry.source = TaskLogSource::client;
    entry.stage = QStringLiteral("http");
    entry.code = QStringLiteral("http_call");
    entry.message = record.name;
    entry.params = record.params;
    entry.curl = record.curl;
    entry.names = record.names;
    return entry;
}

// Each record is handed to the GUI thread, where the model's task list may be touched.
RequestDebugHook hookFor(const QUuid& taskId, HostAccess host)
{
    return [taskId, host = std::move(host)](const RequestDebug& record) {
        QCoreApplication* app = QCoreApplication::instance();
        // Without an application object there is no event loop to post to, so the record is
        // dropped.
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [taskId, host, record] {
                // The host is looked up only now because it may have gone since the request; the
                // timestamp is likewise the time of logging.
                if (EngineHost* h = host ? host() : nullptr)
                    h->appendLogEntry(taskId, logEntry(record, QDateTime::currentDateTimeUtc()));
            },
            Qt::QueuedConnection);
    };
}

} // namespace quillmer::RequestDiagnostics
