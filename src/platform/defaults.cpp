#include "platform/defaults.h"

#include "base/json.h"
#include "platform/logging.h"
#include "platform/privateFile.h"
#include "platform/storageRoots.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif

// The file is one JSON object; each member holds one value tagged with its kind:
//   {"apiBaseURL": {"string": "https://…"}, "privacyMode": {"bool": true},
//    "limit": {"integer": 4}, "ratio": {"double": 0.5}, "folders": {"data": "<Base64>"}}
namespace quillmer {

namespace {

const QString kString = QStringLiteral("string");
const QString kBool = QStringLiteral("bool");
const QString kInteger = QStringLiteral("integer");
const QString kDouble = QStringLiteral("double");
const QString kData = QStringLiteral("data");

// A JSON value in compact form, without the array that carries it.
QByteArray compactJson(const QJsonValue& value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QByteArray encodeValue(const Defaults::Value& value)
{
    // Raw bytes can be large (the task list); build that member by hand rather than through a
    // QJsonValue copy of the Base64 text.
    if (const auto* bytes = std::get_if<QByteArray>(&value))
        return "{\"data\":\"" + bytes->toBase64() + "\"}";
    return std::visit(
        [](const auto& v) -> QByteArray {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QString>)
                return "{\"string\":" + compactJson(v) + '}';
            else if constexpr (std::is_same_v<T, bool>)
                return v ? "{\"bool\":true}" : "{\"bool\":false}";
            else if constexpr (std::is_same_v<T, qint64>)
                return "{\"integer\":" + QByteArray::number(v) + '}';
            else if constexpr (std::is_same_v<T, double>)
                return "{\"double\":" + (std::isfinite(v) ? QByteArray::number(v, 'g', 17) : "null") + '}';
            else
                return {};
        },
        value);
}

std::optional<Defaults::Value> decodeValue(const QJsonValue& stored)
{
    if (!stored.isObject())
        return std::nullopt;
    const QJsonObject o = stored.toObject();
    if (o.size() != 1)
        return std::nullopt;
    const QString kind = o.begin().key();
    const QJsonValue v = o.begin().value();
    if (kind == kString && v.isString())
        return Defaults::Value(v.toString());
    if (kind == kBool && v.isBool())
        return Defaults::Value(v.toBool());
    if (kind == kInteger) {
        if (auto i = json::integralValue(v))
            return Defaults::Value(*i);
        return std::nullopt;
    }
    if (kind == kDouble && v.isDouble())
        return Defaults::Value(v.toDouble());
    if (kind == kData && v.isString()) {
        auto decoded = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            return Defaults::Value(*decoded);
    }
    return std::nullopt;
}

template <class T>
std::optional<T> valueAs(const std::optional<Defaults::Value>& value)
{
    if (value)
        if (const T* v = std::get_if<T>(&*value))
            return *v;
    return std::nullopt;
}

} // namespace

// Raw bytes as the file holds them: {"data":"<Base64>"}.
constexpr qsizetype dataPrefix = 9;
constexpr qsizetype dataSuffix = 2;

struct Defaults::Pending {
    DataMaker make;
    std::once_flag once;
    QByteArray json;

    // Either thread may ask first; the other waits for the one making it. Only the encoded form
    // is kept: the value (the task list, the ledger: megabytes) would double what the entry holds
    // for a read that rarely comes.
    void resolve()
    {
        std::call_once(once, [this] {
            json = encodeValue(Value(make()));
            make = nullptr;
        });
    }

    // The bytes, decoded again from the encoded form (after resolve()).
    QByteArray data() const
    {
        return QByteArray::fromBase64(json.mid(dataPrefix, json.size() - dataPrefix - dataSuffix));
    }
};

struct Defaults::Reports {
    std::mutex lock;
    Defaults* owner = nullptr;

    // Hands `step` to the owner's thread, when there is still an owner.
    template <class Step>
    void tell(Step step)
    {
        const std::lock_guard guard(lock);
        if (owner)
            QMetaObject::invokeMethod(owner, std::move(step), Qt::QueuedConnection);
    }
};

Defaults::Defaults(QString filePath, FileWriter fileWriter, std::chrono::milliseconds retryInterval)
    : m_filePath(std::move(filePath))
    , m_fileWriter(fileWriter ? std::move(fileWriter) : FileWriter(&PrivateFile::write))
    , m_reports(std::make_shared<Reports>())
{
    m_reports->owner = this;
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(retryInterval);
    connect(&m_retryTimer, &QTimer::timeout, this, &Defaults::retry);
    load();
}

Defaults::~Defaults()
{
    endWrites();
    const std::lock_guard guard(m_reports->lock);
    m_reports->owner = nullptr;
}

Defaults& Defaults::standard()
{
    static Defaults defaults(standardFilePath());
    return defaults;
}

QString Defaults::standardFilePath()
{
    return StorageRoots::fromEnvironment().configHome + QStringLiteral("/quillmer/defaults.json");
}

Defaults::FileRead Defaults::readFile(const QString& path)
{
    FileRead read;
    QFile file(path);
    if (!file.exists())
        return read;
    if (!file.open(QIODevice::ReadOnly)) {
        read.outcome = FileRead::Outcome::unreadable;
        read.reason = file.errorString();
        return read;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        read.outcome = FileRead::Outcome::notJson;
        return read;
    }
    read.outcome = FileRead::Outcome::read;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        read.entries[it.key()] = Entry{decodeValue(it.value()), compactJson(it.value()), nullptr};
    return read;
}

namespace {

// Moves a file that is not a settings file out of the way of the next write; answers where.
std::optional<QString> moveAside(const QString& path)
{
    const QString aside = path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
    qCWarning(lcDefaults) << "not a settings file, moved aside to" << aside;
    // What it held may be the account: the copy is the owner's alone, like the file.
    if (!QFile::rename(path, aside))
        return std::nullopt;
    QFile::setPermissions(aside, QFile::ReadOwner | QFile::WriteOwner);
    return aside;
}

} // namespace

void Defaults::load()
{
    FileRead read = readFile(m_filePath);
    switch (read.outcome) {
    case FileRead::Outcome::missing:
        return;
    case FileRead::Outcome::unreadable:
        // Writing would replace a file we could not even look at; keep changes in memory until
        // it can be read.
        qCWarning(lcDefaults) << "cannot read" << m_filePath << read.reason << "- changes stay in memory";
        m_writable = false;
        setTrouble(SaveTrouble{m_filePath, read.reason, true});
        return;
    case FileRead::Outcome::notJson:
        m_movedAside = moveAside(m_filePath);
        return;
    case FileRead::Outcome::read:
        m_entries = std::move(read.entries);
        return;
    }
}

const Defaults::Entry* Defaults::entry(const QString& key) const
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return nullptr;
    if (it->second.pending)
        it->second.pending->resolve();
    return &it->second;
}

std::optional<Defaults::Value> Defaults::value(const QString& key) const
{
    const Entry* e = entry(key);
    if (!e)
        return std::nullopt;
    if (e->pending)
        return Value(e->pending->data());
    return e->value;
}

std::optional<QString> Defaults::string(const QString& key) const
{
    return valueAs<QString>(value(key));
}

std::optional<bool> Defaults::boolean(const QString& key) const
{
    return valueAs<bool>(value(key));
}

std::optional<qint64> Defaults::integer(const QString& key) const
{
    return valueAs<qint64>(value(key));
}

std::optional<double> Defaults::number(const QString& key) const
{
    auto v = valueAs<double>(value(key));
    if (v && !std::isfinite(*v))
        return std::nullopt;
    return v;
}

std::optional<QByteArray> Defaults::data(const QString& key) const
{
    return valueAs<QByteArray>(value(key));
}

std::optional<QByteArray> Defaults::storedJson(const QString& key) const
{
    const Entry* e = entry(key);
    if (!e)
        return std::nullopt;
    return e->pending ? e->pending->json : e->json;
}

void Defaults::set(const QString& key, const Value& value)
{
    m_entries[key] = Entry{value, encodeValue(value), nullptr};
    m_removedUnread.remove(key);
    if (m_writable)
        postWrite();
}

void Defaults::remove(const QString& key)
{
    if (!m_writable)
        m_removedUnread.insert(key);
    if (m_entries.erase(key) == 0)
        return;
    if (m_writable)
        postWrite();
}

void Defaults::setDataInBackground(const QString& key, DataMaker make)
{
    auto pending = std::make_shared<Pending>();
    pending->make = std::move(make);
    m_entries[key] = Entry{std::nullopt, QByteArray(), std::move(pending)};
    m_removedUnread.remove(key);
    if (m_writable)
        postWrite();
}

bool Defaults::waitForWrites()
{
    return m_writer.wait() && m_writable;
}

bool Defaults::endWrites()
{
    return m_writer.end();
}

void Defaults::postWrite()
{
    // A copy of a few dozen entries whose texts are shared, not copied: cheap on the caller's
    // thread. Values still to be made are made on the writer thread.
    const quint64 number = ++m_writesPosted;
    m_writer.post(
        [this, reports = m_reports, number, path = m_filePath, entries = m_entries, fileWriter = m_fileWriter] {
            QString error;
            const bool written = writeSnapshot(path, entries, fileWriter, &error);
            reports->tell([this, number, written, error] { writeFinished(number, written, error); });
            return written;
        });
}

void Defaults::writeFinished(quint64 number, bool written, const QString& error)
{
    if (written)
        // The file holds every value set up to this write.
        setTrouble(std::nullopt);
    else if (number == m_writesPosted)
        // (An older write that failed is followed by a newer one, which decides.)
        setTrouble(SaveTrouble{m_filePath, error, false});
}

void Defaults::setTrouble(const std::optional<SaveTrouble>& trouble)
{
    // Only a change between saving and not saving is news; a retry failing again is not.
    const bool news = m_trouble.has_value() != trouble.has_value();
    m_trouble = trouble;
    if (m_trouble)
        m_retryTimer.start();
    else
        m_retryTimer.stop();
    if (news)
        emit saveTroubleChanged();
}

void Defaults::retry()
{
    if (m_writable) {
        postWrite();
        return;
    }
    // Read on the writer thread, where nothing else runs while the file cannot be read.
    m_writer.post([this, reports = m_reports, path = m_filePath] {
        FileRead read = readFile(path);
        if (read.outcome == FileRead::Outcome::notJson)
            moveAside(path);
        reports->tell([this, read = std::move(read)] { fileReadAgain(read); });
        return true;
    });
}

void Defaults::fileReadAgain(const FileRead& read)
{
    if (m_writable)
        return;
    if (read.outcome == FileRead::Outcome::unreadable) {
        setTrouble(SaveTrouble{m_filePath, read.reason, true});
        return;
    }
    // What the file holds, under what was set and removed since it could not be read.
    Entries merged = read.entries;
    for (const QString& key : std::as_const(m_removedUnread))
        merged.erase(key);
    for (auto& [key, entry] : m_entries)
        merged.insert_or_assign(key, entry);
    m_entries = std::move(merged);
    m_removedUnread.clear();
    m_writable = true;
    qCInfo(lcDefaults) << m_filePath << "can be read again; the changes made meanwhile are written";
    postWrite();
}

bool Defaults::writeSnapshot(const QString& path, const Entries& entries, const FileWriter& fileWriter, QString* error)
{
    // The file is made in one buffer of its final size: the task list and the ledger make it
    // megabytes, and growing it step by step would leave that much again in freed pieces.
    qsizetype size = 8;
    for (const auto& [key, entry] : entries) {
        if (entry.pending)
            entry.pending->resolve();
        size += key.size() * 3 + 12 + (entry.pending ? entry.pending->json : entry.json).size();
    }
    QByteArray out;
    out.reserve(size);
    out += '{';
    bool first = true;
    for (const auto& [key, entry] : entries) {
        out += first ? "\n    " : ",\n    ";
        first = false;
        if (entry.pending)
            entry.pending->resolve();
        out += compactJson(key) + ": " + (entry.pending ? entry.pending->json : entry.json);
    }
    out += first ? "}\n" : "\n}\n";

    // The file holds the account and the tasks with their logs: owner-only, like its folder.
    PrivateFile::ensureDirectory(QFileInfo(path).absolutePath());
    const bool written = fileWriter(path, out, error);
    out = QByteArray();
#ifdef __GLIBC__
    // Encoding the file made megabytes of short-lived buffers on this thread. glibc keeps the
    // pages of freed memory in its arenas for reuse, so a client running for days would grow
    // with every write the ledger makes larger: the pages go back to the system here.
    ::malloc_trim(0);
#endif
    if (!written) {
        qCWarning(lcDefaults) << "cannot write" << path << *error;
        return false;
    }
    return true;
}

} // namespace quillmer
