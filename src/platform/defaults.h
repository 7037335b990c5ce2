#pragma once

#include "platform/backgroundWriter.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace quillmer {

// The per-user key-value store that stands in for a Mac's user defaults: typed values (text,
// Boolean, integer, floating-point number, raw bytes) kept in one JSON file. The file is read
// once, when the object is made; every change rewrites the whole file atomically (a temporary
// file, synced, renamed over the old one), so a crash never leaves half a file. A value asked
// for as another kind than the one stored reads as absent.
//
// The file is written on a thread of its own. The setters wait for their write; a value set
// with setDataInBackground() is made and written there while the caller goes on.
//
// Used from one thread (the GUI thread) only.
class Defaults {
public:
    using Value = std::variant<QString, bool, qint64, double, QByteArray>;
    // Makes a data value from what it captured, on the writer thread or on the thread that
    // first reads the key, whichever comes first; it runs once.
    using DataMaker = std::function<QByteArray()>;
    // Replaces the file at `path` with `bytes` as one step; fills `error` when it fails.
    using FileWriter = std::function<bool(const QString& path, const QByteArray& bytes, QString* error)>;

    // Reads the file. A file that exists but cannot be read is never overwritten: changes then
    // stay in memory. A file that is not a JSON object is moved aside (to a name ending in
    // ".unreadable-<time>") so the first write cannot destroy what it held; entries of an
    // unknown form are kept as they are and read as absent. `fileWriter` stands in for the
    // owner-only atomic write in tests.
    explicit Defaults(QString filePath, FileWriter fileWriter = {});
    // Finishes a write still under way or waiting.
    ~Defaults();

    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    // The store of the running client: "defaults.json" in $XDG_CONFIG_HOME/quillmer/.
    static Defaults& standard();
    static QString standardFilePath();

    const QString& filePath() const { return m_filePath; }
    // Where the file was moved aside when it was read, because it was not a settings file; none
    // when it was not. Taking it clears it, so whoever tells the user does so once.
    std::optional<QString> takeMovedAside() { return std::exchange(m_movedAside, std::nullopt); }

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

    // Sets a data value made by `make` and leaves making it and rewriting the file to the writer
    // thread: the caller never waits for the disk. Writes keep their order, and a write not yet
    // begun is replaced by a newer one (each holds every value set so far). A failed write is
    // logged; the value holds in memory and goes out with the next write that succeeds.
    void setDataInBackground(const QString& key, DataMaker make);
    // Waits until the writes asked for so far are done; true when the newest one succeeded.
    bool waitForWrites();

private:
    // A data value made later; shared by the entry and the snapshots handed to the writer.
    struct Pending;
    struct Entry {
        std::optional<Value> value; // none for an entry of a form this version cannot read
        QByteArray json; // the entry's value as written in the file
        std::shared_ptr<Pending> pending; // when set, value and json come from it
    };
    using Entries = std::map<QString, Entry>;

    void load();
    const Entry* entry(const QString& key) const;
    // Hands the current entries to the writer thread.
    void postWrite();
    static bool writeSnapshot(const QString& path, const Entries& entries, const FileWriter& fileWriter);

    QString m_filePath;
    FileWriter m_fileWriter;
    Entries m_entries;
    // False when the file exists but could not be read.
    bool m_writable = true;
    std::optional<QString> m_movedAside;
    // Declared last: destroyed first, so a write still waiting runs while the rest is alive.
    BackgroundWriter m_writer;
};

} // namespace quillmer
