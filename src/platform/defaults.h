#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <variant>

namespace quillmer {

// The per-user key-value store that stands in for a Mac's user defaults: typed values (text,
// Boolean, integer, floating-point number, raw bytes) kept in one JSON file. The file is read
// once, when the object is made; every change is written at once, atomically, so a crash never
// leaves half a file. A value asked for as another kind than the one stored reads as absent.
//
// Used on the GUI thread only; it takes no locks.
class Defaults {
public:
    using Value = std::variant<QString, bool, qint64, double, QByteArray>;

    // Reads the file. A file that exists but cannot be read is never overwritten: changes then
    // stay in memory. A file that is not a JSON object is moved aside (to a name ending in
    // ".unreadable-<time>") so the first write cannot destroy what it held; entries of an
    // unknown form are kept as they are and read as absent.
    explicit Defaults(QString filePath);

    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    // The store of the running client: "defaults.json" in $XDG_CONFIG_HOME/quillmer/.
    static Defaults& standard();
    static QString standardFilePath();

    const QString& filePath() const { return m_filePath; }

    std::optional<Value> value(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    // NaN and infinities cannot be kept in JSON; they read back as absent.
    std::optional<double> number(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    // The entry as the file holds it (compact JSON), also for an entry of a form that reads as
    // absent; none when the key is not there.
    std::optional<QByteArray> storedJson(const QString& key) const;

    // Each setter changes the value in memory and rewrites the file. The result says whether
    // the file was written; the new value holds in memory either way and goes out with the
    // next write that succeeds.
    bool set(const QString& key, const Value& value);
    bool setString(const QString& key, const QString& value) { return set(key, Value(value)); }
    bool setBoolean(const QString& key, bool value) { return set(key, Value(value)); }
    bool setInteger(const QString& key, qint64 value) { return set(key, Value(value)); }
    bool setNumber(const QString& key, double value) { return set(key, Value(value)); }
    bool setData(const QString& key, const QByteArray& value) { return set(key, Value(value)); }
    bool remove(const QString& key);

private:
    struct Entry {
        std::optional<Value> value; // none for an entry of a form this version cannot read
        QByteArray json;            // the entry's value as written in the file
    };

    void load();
    bool write() const;

    QString m_filePath;
    std::map<QString, Entry> m_entries;
    // False when the file exists but could not be read.
    bool m_writable = true;
};

} // namespace quillmer
