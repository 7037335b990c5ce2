/*
 * Lays an edit of up to three text fields over the record on disk and rewrites every copy of it,
 * and answers reads from the first copy that parses. A read goes through load, which tries each of
 * filePaths with readFile and parse, and then trims the one field asked for. save holds saveTurn
 * from load until writeAll returns, since the edit is applied to what load found. An absent
 * optional means "unchanged" in an Edit but "no value" in Prefs.
 */
#include "model/appSupportStore.h"

#include "base/json.h"
#include "base/text.h"
#include "platform/logging.h"
#include "platform/privateFile.h"
#include "platform/xmlPropertyList.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <mutex>

namespace quillmer::AppSupportStore {

namespace {

const QString kAPIBaseURL = QStringLiteral("api_base_url");
const QString kLastLoginUsername = QStringLiteral("last_login_username");
const QString kDeviceId = QStringLiteral("device_id");
const QString kSideFileName = QStringLiteral("api_base_url.txt");

// Each save reads the record, changes its fields and writes it back; saves on two threads take
// turns, or one would undo the other's field.
std::mutex saveTurn;

struct Prefs {
    std::optional<QString> api_base_url;
    std::optional<QString> last_login_username;
    std::optional<QString> device_id;

    static Prefs decode(const json::Reader& r)
    {
        return {r.optString(kAPIBaseURL), r.optString(kLastLoginUsername), r.optString(kDeviceId)};
    }

    QJsonObject encode() const
    {
        json::Writer w;
        w.setOptional(kAPIBaseURL, api_base_url)
            .setOptional(kLastLoginUsername, last_login_username)
            .setOptional(kDeviceId, device_id);
        return w.object();
    }

    // The property list carries only fields that hold some text.
    QMap<QString, QString> nonEmptyFields() const
    {
        QMap<QString, QString> fields;
        auto put = [&](const QString& key, const std::optional<QString>& value) {
            if (value && !value->isEmpty())
                fields.insert(key, *value);
        };
        put(kAPIBaseURL, api_base_url);
        put(kLastLoginUsername, last_login_username);
        put(kDeviceId, device_id);
        return fields;
    }
};

// An empty file gives empty bytes, not none; none means that the file could not be opened or read
// to its end.
std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll gives whatever arrived before an error, so without this check a partly read file
    // would pass for a whole one.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// The content decides the format, not the file's name: JSON is tried first, and whatever fails to
// decode goes to the property list reader. None only when both refuse the bytes.
std::optional<Prefs> parse(const QByteArray& bytes)
{
    try {
        return json::decodeDocument<Prefs>(bytes);
    } catch (const json::DecodeError&) {
    }
    const auto dictionary = XmlPropertyList::readStringDictionary(bytes);
    if (!dictionary)
        return std::nullopt;
    // A key missing from the dictionary becomes an absent field and does not make the parse fail.
    auto field = [&](const QString& key) -> std::optional<QString> {
        const auto it = dictionary->find(key);
        return it == dictionary->end() ? std::nullopt : std::optional<QString>(*it);
    };
    return Prefs{field(kAPIBaseURL), field(kLastLoginUsername), field(kDeviceId)};
}

// The first file that parses ends the search even if it lacks a field: when it holds only
// device_id, a base URL in the second file is not looked at. With no readable file the record is
// empty, and a save then starts from nothing.
Prefs load(const StorageRoots& roots)
{
    for (const QString& path : filePaths(roots)) {
        const auto bytes = readFile(path);
        if (!bytes)
            continue;
        if (auto prefs = parse(*bytes))
            return *prefs;
    }
    return {};
}

void logSaveFailed(const QString& path, const QString& reason)
{
    qCCritical(lcDurablePrefs, "save failed %s: %s", qUtf8Printable(path), qUtf8Printable(reason));
}

// Each path stands alone: a failure is logged and the loop goes on, so one unwritable folder does
// not keep the record from the others. True as soon as one main file is written; the side file
// does not count.
bool writeAll(const Prefs& prefs, const StorageRoots& roots)
{
    const QByteArray json = json::writePretty(prefs.encode());
    bool wroteAny = false;
    for (const QString& path : filePaths(roots)) {
        const QString directory = QFileInfo(path).absolutePath();
        if (!PrivateFile::ensureDirectory(directory)) {
            logSaveFailed(path, QStringLiteral("cannot create the folder %1").arg(directory));
            continue;
        }
        QByteArray bytes = json;
        // suffix() is the text after the last dot, so "com.vantoq.quillmer.durable.plist" gives
        // "plist" and "prefs.json" gives "json".
        if (QFileInfo(path).suffix() == u"plist") {
            const auto plist = XmlPropertyList::writeStringDictionary(prefs.nonEmptyFields());
            if (!plist) {
                logSaveFailed(path, QStringLiteral("a value cannot be written as a property list"));
                continue;
            }
            bytes = *plist;
        }
        QString error;
        if (!PrivateFile::write(path, bytes, &error)) {
            logSaveFailed(path, error);
            continue;
        }
        // The plain-text copy of the base URL is a convenience; its failure is not reported.
        if (prefs.api_base_url && !prefs.api_base_url->isEmpty())
            PrivateFile::write(directory + u'/' + kSideFileName, prefs.api_base_url->toUtf8(), nullptr);
        qCInfo(lcDurablePrefs, "saved durable prefs → %s", qUtf8Printable(path));
        wroteAny = true;
    }
    return wroteAny;
}

// Gives the trimmed text, or none when nothing is left: " a " becomes "a", and both "" and " "
// become none.
std::optional<QString> nonBlank(const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    QString t = text::trimmed(*value);
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

// Bytes the decoder reports as invalid give none, not a text with replacement characters in it.
std::optional<QString> readUtf8(const QString& path)
{
    const auto bytes = readFile(path);
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

Edit Edit::apiBaseURL(const QString& url)
{
    Edit edit;
    edit.api_base_url = nonBlank(url);
    return edit;
}

Edit Edit::lastLoginUsername(const QString& name)
{
    Edit edit;
    // Not passed through nonBlank: a present but empty name is how save learns to remove the
    // stored one, while none would leave it as it is.
    edit.last_login_username = text::trimmed(name);
    return edit;
}

Edit Edit::deviceId(const QString& id)
{
    Edit edit;
    edit.device_id = nonBlank(id);
    return edit;
}

// Tests presence, not content, so an edit with an empty user name counts as a change and reaches
// the files.
bool Edit::changesNothing() const
{
    return !api_base_url && !last_login_username && !device_id;
}

void Edit::merge(const Edit& later)
{
    if (later.api_base_url)
        api_base_url = later.api_base_url;
    // An empty later name also wins: "ann" followed by "" leaves "", which save turns into a
    // removal.
    if (later.last_login_username)
        last_login_username = later.last_login_username;
    if (later.device_id)
        device_id = later.device_id;
}

QStringList filePaths(const StorageRoots& roots)
{
    return {roots.dataHome + QStringLiteral("/quillmer/prefs.json"),
            roots.dataHome + QStringLiteral("/com.vantoq.quillmer/prefs.json"),
            roots.configHome + QStringLiteral("/com.vantoq.quillmer.durable.plist")};
}

// Falls back to the side files when the loaded record has no base URL or a blank one, trying them
// in the same order. nonBlank also drops a line end at the end of such a text file.
std::optional<QString> readAPIBaseURL(const StorageRoots& roots)
{
    if (auto url = nonBlank(load(roots).api_base_url))
        return url;
    for (const QString& path : filePaths(roots)) {
        const QString side = QFileInfo(path).absolutePath() + u'/' + kSideFileName;
        if (auto url = nonBlank(readUtf8(side)))
            return url;
    }
    return std::nullopt;
}

std::optional<QString> readLastLoginUsername(const StorageRoots& roots)
{
    return nonBlank(load(roots).last_login_username);
}

std::optional<QString> readDeviceId(const StorageRoots& roots)
{
    return nonBlank(load(roots).device_id);
}

bool save(const Edit& edit, const StorageRoots& roots)
{
    if (edit.changesNothing())
        return false;
    // Taken before load: two saves that both loaded first would each write back the other's old
    // field.
    const std::lock_guard<std::mutex> turn(saveTurn);
    Prefs prefs = load(roots);
    if (edit.api_base_url)
        prefs.api_base_url = edit.api_base_url;
    // The empty string stands for removal only within an Edit; in the record the field becomes
    // absent.
    if (edit.last_login_username)
        prefs.last_login_username = edit.last_login_username->isEmpty() ? std::nullopt : edit.last_login_username;
    if (edit.device_id)
        prefs.device_id = edit.device_id;
    return writeAll(prefs, roots);
}

} // namespace quillmer::AppSupportStore
