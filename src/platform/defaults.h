#pragma once

#include "platform/backgroundWriter.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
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
// The file is written on a thread of its own, and no caller waits for it: each change hands a
// snapshot of every value to the writer, which writes the newest one as soon as the write under
// way ends (snapshots not yet begun are replaced by newer ones). So the file always holds the
// values as they were at one moment, in the order they were set, and a change is on disk once
// the write under way and its own have ended. waitForWrites() waits for that, and endWrites()
// ends the writer; while the application quits, both wait only until the quit deadline.
//
// When the settings cannot be saved (the file cannot be read, so writing would destroy it; or a
// write fails: a read-only home, a folder that is not one), the values hold in memory,
// saveTrouble() says why and saveTroubleChanged() announces it, and the writes are tried again
// every retry interval until one succeeds (a file that can be read again is read first, and the
// changes made meanwhile are laid over what it holds).
//
// Used from one thread (the GUI thread) only; the trouble is learnt through its event loop.
class Defaults : public QObject {
    Q_OBJECT
public:
    using Value = std::variant<QString, bool, qint64, double, QByteArray>;
    // Makes a data value from what it captured, on the writer thread or on the thread that
    // first reads the key, whichever comes first; it runs once.
    using DataMaker = std::function<QByteArray()>;
    // Replaces the file at `path` with `bytes` as one step; fills `error` when it fails.
    using FileWriter = std::function<bool(const QString& path, const QByteArray& bytes, QString* error)>;
    static constexpr std::chrono::milliseconds defaultRetryInterval{10000};

    // Why the settings are not being saved.
    struct SaveTrouble {
        QString path;
        QString reason; // as the system gave it
        // The file could not be read: it is left as it is until it can be.
        bool unreadable = false;
        bool operator==(const SaveTrouble&) const = default;
    };

    // Reads the file. A file that exists but cannot be read is never overwritten: changes then
    // stay in memory until it can be read. A file that is not a JSON object is moved aside (to a
    // name ending in ".unreadable-<time>") so the first write cannot destroy what it held;
    // entries of an unknown form are kept as they are and read as absent. `fileWriter` stands in
    // for the owner-only atomic write in tests.
    explicit Defaults(QString filePath, FileWriter fileWriter = {},
                      std::chrono::milliseconds retryInterval = defaultRetryInterval);
    // endWrites().
    ~Defaults() override;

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

    // Each setter changes the value in memory and hands the file's rewrite to the writer thread
    // without waiting for it; a write that fails leaves the value in memory, to go out with the
    // next write that succeeds.
    void set(const QString& key, const Value& value);
    void setString(const QString& key, const QString& value) { set(key, Value(value)); }
    void setBoolean(const QString& key, bool value) { set(key, Value(value)); }
    void setInteger(const QString& key, qint64 value) { set(key, Value(value)); }
    void setNumber(const QString& key, double value) { set(key, Value(value)); }
    void setData(const QString& key, const QByteArray& value) { set(key, Value(value)); }
    void remove(const QString& key);

    // Sets a data value made by `make` and leaves making it and rewriting the file to the writer
    // thread: the caller never waits for the disk. Writes keep their order, and a write not yet
    // begun is replaced by a newer one (each holds every value set so far). A failed write is
    // logged; the value holds in memory and goes out with the next write that succeeds.
    void setDataInBackground(const QString& key, DataMaker make);
    // Waits until the writes asked for so far are done; true when the newest one succeeded
    // (false while the file cannot be read, as nothing is written then, and when quitting and a
    // write still runs at the deadline).
    bool waitForWrites();
    // Ends the writer thread once the writes asked for so far are done, the newest one tried
    // once more when it failed (the values it had to write are still only in memory; the disk
    // may answer now). True when the thread ended; while quitting, false when a write still runs
    // at the deadline: it is left running and the process ends without it.
    bool endWrites();

    // None while the settings are saved.
    const std::optional<SaveTrouble>& saveTrouble() const { return m_trouble; }

signals:
    // saveTrouble() changed: the settings stopped being saved, or are saved again.
    void saveTroubleChanged();

private:
    // A data value made later; shared by the entry and the snapshots handed to the writer.
    struct Pending;
    // Where the writer's jobs report to: this object while it lives. A write left running at the
    // quit deadline may end after it.
    struct Reports;
    struct Entry {
        std::optional<Value> value; // none for an entry of a form this version cannot read
        QByteArray json; // the entry's value as written in the file
        std::shared_ptr<Pending> pending; // when set, value and json come from it
    };
    using Entries = std::map<QString, Entry>;

    // What reading the file found.
    struct FileRead {
        enum class Outcome { missing, unreadable, notJson, read } outcome = Outcome::missing;
        Entries entries;
        QString reason;
    };
    static FileRead readFile(const QString& path);
    void load();
    const Entry* entry(const QString& key) const;
    // Hands the current entries to the writer thread.
    void postWrite();
    static bool writeSnapshot(const QString& path, const Entries& entries, const FileWriter& fileWriter,
                              QString* error);
    // On the GUI thread, after the writer ran write number `number`.
    void writeFinished(quint64 number, bool written, const QString& error);
    void setTrouble(const std::optional<SaveTrouble>& trouble);
    // The retry timer: writes again, or first reads a file that could not be read.
    void retry();
    // A file that could not be read has been read again (on the writer thread).
    void fileReadAgain(const FileRead& read);

    QString m_filePath;
    FileWriter m_fileWriter;
    Entries m_entries;
    // False when the file exists but could not be read.
    bool m_writable = true;
    // While the file cannot be read: the keys removed since, to be dropped from what it holds.
    QSet<QString> m_removedUnread;
    std::optional<QString> m_movedAside;
    std::optional<SaveTrouble> m_trouble;
    QTimer m_retryTimer;
    quint64 m_writesPosted = 0;
    std::shared_ptr<Reports> m_reports;
    // Declared last: destroyed first, so a write still waiting runs while the rest is alive.
    BackgroundWriter m_writer;
};

} // namespace quillmer
