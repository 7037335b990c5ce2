#include "model/localStore.h"

#include "model/jsonArraySalvage.h"
#include "model/recordJson.h"
#include "platform/logging.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

namespace quillmer {

namespace {

QByteArray compact(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

template <class T>
QJsonArray encodeFirst(const QList<T>& list, qsizetype cap)
{
    QJsonArray array;
    const qsizetype n = std::min(list.size(), cap);
    for (qsizetype i = 0; i < n; ++i)
        array.append(list.at(i).encode());
    return array;
}

// Decodes a stored list element by element; a text that does not parse gives the elements that
// still read whole. `complete` tells whether the text and every element decoded.
template <class T>
std::optional<QList<T>> decodeList(const std::optional<QByteArray>& bytes, bool* complete)
{
    *complete = false;
    if (!bytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    const bool parsed = error.error == QJsonParseError::NoError;
    if (parsed && !document.isArray())
        return std::nullopt;
    const QJsonArray array = parsed ? document.array() : JsonArraySalvage::readableElements(*bytes);
    QList<T> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        if (!element.isObject())
            continue;
        try {
            out.append(T::decode(json::Reader(element.toObject(), QStringLiteral("[%1]").arg(i))));
        } catch (const json::DecodeError&) {
        }
    }
    *complete = parsed && out.size() == array.size();
    return out;
}

template <class T>
std::optional<T> decodeRecord(const std::optional<QByteArray>& bytes)
{
    if (!bytes)
        return std::nullopt;
    try {
        return json::decodeDocument<T>(*bytes);
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

} // namespace

LocalStore::LocalStore(Defaults& defaults, std::chrono::milliseconds taskSaveDelay, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_taskSaveDelay(taskSaveDelay)
{
    m_taskTimer.setSingleShot(true);
    // A coarse timer may fire a twentieth of its interval late.
    m_taskTimer.setTimerType(Qt::PreciseTimer);
    m_taskTimer.setInterval(taskSaveDelay);
    connect(&m_taskTimer, &QTimer::timeout, this, &LocalStore::writeTasksInBackground);
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &LocalStore::writeTasksAtOnceFromNowOn);
}

LocalStore::~LocalStore()
{
    flush();
}

QString LocalStore::unreadableKey(const QString& key)
{
    return key + QStringLiteral(".unreadable");
}

template <class T>
QList<T> LocalStore::loadList(const QString& key)
{
    bool complete = false;
    auto list = decodeList<T>(m_defaults.data(key), &complete);
    if (m_defaults.storedJson(key) && !complete)
        keepUnreadable(key, list.value_or(QList<T>()).size());
    m_inspected.insert(key);
    return list.value_or(QList<T>());
}

template <class T>
std::optional<T> LocalStore::loadRecord(const QString& key)
{
    auto record = decodeRecord<T>(m_defaults.data(key));
    if (m_defaults.storedJson(key) && !record)
        keepUnreadable(key, std::nullopt);
    m_inspected.insert(key);
    return record;
}

QList<SyncFolder> LocalStore::loadFolders()
{
    return loadList<SyncFolder>(foldersKey);
}

QList<SyncTask> LocalStore::loadTasks()
{
    flush();
    return loadList<SyncTask>(tasksKey);
}

QList<LocalUploadRecord> LocalStore::loadUploadRecords()
{
    return loadList<LocalUploadRecord>(uploadRecordsKey);
}

std::optional<SyncProfile> LocalStore::loadProfile()
{
    return loadRecord<SyncProfile>(profileKey);
}

std::optional<SyncAccount> LocalStore::loadAccount()
{
    return loadRecord<SyncAccount>(accountKey);
}

void LocalStore::saveFolders(const QList<SyncFolder>& folders)
{
    write(foldersKey, compact(recordJson::recordArray(folders)));
}

void LocalStore::saveTasks(const QList<SyncTask>& tasks)
{
    m_pendingTasks = tasks.size() > maxTasks ? tasks.first(maxTasks) : tasks;
    if (m_writeTasksAtOnce) {
        flush();
    } else if (!m_taskTimer.isActive()) {
        m_pendingSince.start();
        m_taskTimer.start();
    } else if (m_pendingSince.elapsed() >= m_taskSaveDelay.count()) {
        // The event loop has not run the timer in time (a flood of events, a long step): the
        // list goes now rather than whenever the loop gets to it.
        writeTasksInBackground();
    }
}

void LocalStore::writeTasksAtOnceFromNowOn()
{
    // Once the application quits no event loop runs the delay any more: a list saved by code
    // that runs from here on (another quit handler, a destructor) would never be written.
    m_writeTasksAtOnce = true;
    flush();
}

void LocalStore::writeTasksInBackground()
{
    m_taskTimer.stop();
    if (!m_pendingTasks)
        return;
    guardBeforeOverwrite(tasksKey);
    // The list is a copy sharing the model's tasks: the model's next change copies them, so the
    // writer thread reads a list nobody changes. Encoding 500 tasks with their logs and syncing
    // the file cost tens of milliseconds under load; none of it runs on the GUI thread.
    m_defaults.setDataInBackground(
        tasksKey, [tasks = std::move(*m_pendingTasks)] { return compact(recordJson::recordArray(tasks)); });
    m_pendingTasks.reset();
}

void LocalStore::flush()
{
    writeTasksInBackground();
    m_defaults.waitForWrites();
}

void LocalStore::saveUploadRecords(const QList<LocalUploadRecord>& records)
{
    // Encoding 2000 records is work of its own: it is done on the writer thread too.
    saveUploadRecordsInBackground(records);
}

void LocalStore::saveUploadRecordsInBackground(const QList<LocalUploadRecord>& records)
{
    guardBeforeOverwrite(uploadRecordsKey);
    // A copy sharing the records, as the tasks' (writeTasksInBackground): the caller's next
    // change copies them, so the writer thread reads a list nobody changes.
    m_defaults.setDataInBackground(uploadRecordsKey,
                                   [records] { return compact(encodeFirst(records, maxUploadRecords)); });
}

void LocalStore::saveProfile(const SyncProfile& profile)
{
    write(profileKey, QJsonDocument(profile.encode()).toJson(QJsonDocument::Compact));
}

void LocalStore::saveAccount(const SyncAccount& account)
{
    write(accountKey, QJsonDocument(account.encode()).toJson(QJsonDocument::Compact));
}

void LocalStore::removeAccountAndProfile()
{
    // Copies kept of an unreadable account or profile belong to the account signing out too.
    for (const QString& key : {accountKey, profileKey}) {
        m_defaults.remove(key);
        m_defaults.remove(unreadableKey(key));
    }
}

void LocalStore::guardBeforeOverwrite(const QString& key)
{
    if (m_inspected.contains(key))
        return;
    if (key == foldersKey)
        loadFolders();
    else if (key == tasksKey)
        loadList<SyncTask>(tasksKey);
    else if (key == uploadRecordsKey)
        loadUploadRecords();
    else if (key == profileKey)
        loadProfile();
    else if (key == accountKey)
        loadAccount();
}

void LocalStore::keepUnreadable(const QString& key, std::optional<qsizetype> entriesKept)
{
    auto raw = m_defaults.value(key);
    // A value the settings file itself cannot read is kept as the text the file holds for it.
    if (!raw)
        if (auto json = m_defaults.storedJson(key))
            raw = Defaults::Value(*json);
    const QString copyKey = unreadableKey(key);
    if (entriesKept)
        qCWarning(lcLocalStore).nospace()
            << "stored list \"" << key << "\" could not be read whole; " << *entriesKept
            << " entries kept; its bytes are under \"" << copyKey << "\" in " << m_defaults.filePath();
    else
        qCWarning(lcLocalStore).nospace() << "stored value \"" << key << "\" could not be read; its bytes are under \""
                                          << copyKey << "\" in " << m_defaults.filePath();
    // The same damage found again (the next launch before anything was saved) is not news.
    if (!raw || m_defaults.value(copyKey) == raw)
        return;
    m_defaults.set(copyKey, *raw);
    m_unreadable.append(Unreadable{key, copyKey, entriesKept});
    emit unreadableFound();
}

QList<LocalStore::Unreadable> LocalStore::takeUnreadable()
{
    return std::exchange(m_unreadable, {});
}

void LocalStore::write(const QString& key, const QByteArray& json)
{
    guardBeforeOverwrite(key);
    m_defaults.setData(key, json);
}

} // namespace quillmer
