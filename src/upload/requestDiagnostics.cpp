#include "upload/requestDiagnostics.h"

#include "api/macSyncAPI.h"
#include "node/nodeInboxAPI.h"
#include "upload/engineHost.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace quillmer::RequestDiagnostics {

namespace {

// Hands the record to the GUI thread, where the model's task list may be touched.
void post(const QUuid& taskId, const HostAccess& host, QString name, QString params, QString curl)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [taskId, host, name = std::move(name), params = std::move(params), curl = std::move(curl)] {
            if (EngineHost* h = host ? host() : nullptr)
                h->appendLogEntry(taskId, logEntry(name, params, curl, QDateTime::currentDateTimeUtc()));
        },
        Qt::QueuedConnection);
}

} // namespace

TaskLogEntry logEntry(const QString& name, const QString& params, const QString& curl, const QDateTime& now)
{
    TaskLogEntry entry;
    entry.id = QUuid::createUuid();
    entry.ts = now;
    entry.source = TaskLogSource::client;
    entry.stage = QStringLiteral("http");
    entry.code = QStringLiteral("http_call");
    entry.message = name;
    entry.params = params;
    entry.curl = curl;
    return entry;
}

void bind(MacSyncAPI& api, const QUuid& taskId, HostAccess host)
{
    api.setOnRequestDebug([taskId, host = std::move(host)](const MacSyncRequestDebug& record) {
        post(taskId, host, record.name, record.params, record.curl);
    });
}

void bind(NodeInboxAPI& api, const QUuid& taskId, HostAccess host)
{
    api.setOnRequestDebug([taskId, host = std::move(host)](const NodeRequestDebug& record) {
        post(taskId, host, record.name, record.params, record.curl);
    });
}

} // namespace quillmer::RequestDiagnostics
