/*
 * Turns a task and its folder into the JSON of a milestone report and posts it without making the
 * caller wait. The display step works out the relative path, group and title; the body step adds
 * the task's own facts and leaves out those that are unknown or empty. Sending takes a finished
 * body, so it needs neither the task nor the folder. The answer is awaited in a separate coroutine
 * that swallows errors, so nothing after the request starts can disturb the upload.
 */
#include "app/milestoneReport.h"

#include "api/macSyncAPI.h"
#include "base/text.h"

#include <QJsonDocument>

namespace quillmer::MilestoneReport {

namespace {

// `path` with the folder's own path taken off the front when it lies inside the folder.
QString insideFolder(const QString& path, const QString& folderPath)
{
    if (folderPath.isEmpty())
        return path;
    // Trailing slashes go first, so "/v/Show/" and "/v/Show" behave alike; the size check keeps
    // the root "/" from shrinking to nothing.
    QString prefix = folderPath;
    while (prefix.size() > 1 && prefix.endsWith(u'/'))
        prefix.chop(1);
    if (path == prefix)
        return QString();
    // Comparing with the slash attached keeps "/v/Show2/a.mp4" out of "/v/Show". The root would
    // become "//" here, hence its own case below.
    const QString inside = prefix + u'/';
    if (prefix == u"/" || path.startsWith(inside))
        return path.mid(prefix == u"/" ? 0 : prefix.size());
    return path;
}

// Waits for a sent report's answer and drops it, failures included.
QCoro::Task<> dropAnswer(QCoro::Task<HttpResponse> sending)
{
    try {
        [[maybe_unused]] const HttpResponse answer = co_await sending;
    } catch (...) {
    }
}

void putIfPresent(QJsonObject& body, const QString& key, const std::optional<QString>& value)
{
    if (value && !value->isEmpty())
        body.insert(key, *value);
}

} // namespace

MilestoneDisplay display(const SyncTask& task, const SyncFolder* folder)
{
    MilestoneDisplay d;
    if (folder) {
        QString relative = insideFolder(task.localPath, folder->pathDisplay);
        while (relative.startsWith(u'/'))
            relative.remove(0, 1);
        // When the path is the folder itself nothing remains, so relativePath stays unset and the
        // title falls back to the file name.
        if (!relative.isEmpty())
            d.relativePath = relative;
    }
    // A drama folder with a blank series title falls through to the folder name; with both blank
    // there is no group.
    std::optional<QString> group;
    if (folder) {
        const QString series = text::trimmed(folder->resolvedDramaSeriesTitle());
        const QString name = text::trimmed(folder->name);
        if (folder->isDramaSeries && !series.isEmpty())
            group = series;
        else if (!name.isEmpty())
            group = name;
    }
    const QString base = d.relativePath.value_or(task.fileName);
    const QString groupFolder = group.value_or(QString()) + u'/';
    // Prefixes the group just once: group "Show" turns "01.mp4" into "Show/01.mp4" but leaves
    // "Show/01.mp4" as it is.
    if (group && !group->isEmpty() && !base.startsWith(groupFolder) && base != *group)
        d.title = *group + u'/' + base;
    else
        d.title = base;
    d.seriesTitle = group;
    return d;
}

QJsonObject body(const SyncTask& task, const SyncFolder* folder, const QString& event,
                 const std::optional<QString>& message, const QString& category, const QString& deviceId)
{
    const MilestoneDisplay facts = display(task, folder);
    QJsonObject b;
    b.insert(QStringLiteral("event"), event);
    b.insert(QStringLiteral("file_name"), task.fileName);
    b.insert(QStringLiteral("device_id"), deviceId);
    b.insert(QStringLiteral("category"), text::trimmed(category));
    if (!facts.title.isEmpty())
        b.insert(QStringLiteral("title"), facts.title);
    putIfPresent(b, QStringLiteral("content_hash"), task.contentHash);
    putIfPresent(b, QStringLiteral("message"), message);
    putIfPresent(b, QStringLiteral("transport"), task.transportName);
    putIfPresent(b, QStringLiteral("cover_file"), task.coverFileName);
    putIfPresent(b, QStringLiteral("relative_path"), facts.relativePath);
    putIfPresent(b, QStringLiteral("series_title"), facts.seriesTitle);
    putIfPresent(b, QStringLiteral("folder_name"), folder ? std::optional<QString>(folder->name) : std::nullopt);
    return b;
}

void send(MacSyncAPI& api, const QString& token, const QString& deviceId, const QJsonObject& body)
{
    HttpRequest request;
    try {
        request = api.request(QStringLiteral("/v1/mac-sync/milestone"), QByteArrayLiteral("POST"));
    } catch (...) {
        // Without a request there is nothing to report, so a failure to build one ends here.
        return;
    }
    request.setHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    request.setHeader(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    request.setHeader(QStringLiteral("X-Device-Id"), deviceId);
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // The request starts here; what waits for its answer keeps nothing of the API object, which
    // may be gone (the client quit) before the answer comes.
    dropAnswer(api.send(std::move(request)));
}

} // namespace quillmer::MilestoneReport
