#pragma once

#include "model/localUploadRecord.h"
#include "model/syncAccount.h"
#include "model/syncFolder.h"
#include "model/syncProfile.h"
#include "model/syncTask.h"
#include "platform/defaults.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <optional>

namespace quillmer {

// The application's model state between launches: sync folders, upload tasks, the upload
// ledger, the last sync profile and the signed-in account, each one compact JSON document held
// as raw bytes under its own key of the defaults. Dates are seconds since 2001-01-01 UTC, UUIDs
// upper-case text and bookmarks Base64, as the records write them.
//
// Loading never fails: a list keeps every element that decodes and skips the others (also from
// a text cut short or spoilt in the middle: each whole element before and after the damage); a
// value that cannot be read at all gives an empty list or none. In both cases the stored bytes
// are first copied to "<key>.unreadable", so the next save cannot destroy the only copy, a
// warning is logged, and, when the copy is new, the damage is announced (unreadableFound) so
// the user can be told once.
//
// Every save hands its value to the defaults' writer thread and returns: no save waits for the
// disk. The ledger is encoded there too. Tasks change with every chunk, so saveTasks() only
// remembers the latest list and, once the delay has passed since the first change not yet handed
// over, hands it to the writer thread, which encodes it and rewrites the file while the GUI
// thread goes on. The delay is kept by a timer and checked again by every save, so an event loop
// too busy to run the timer on time does not hold the list back: a change is in the file at most
// the delay plus one write after it was made (the writer starts it as soon as the write before it
// ends); any other save is there once the write under way and its own have ended.
// flush() writes a waiting list and returns once the file holds it; it happens by itself when
// the application quits (task lists saved after that are written at once) and when the store is
// destroyed. Call flush() before ending the process any other way.
//
// GUI thread only.
class LocalStore : public QObject {
    Q_OBJECT

public:
    static inline const QString foldersKey = QStringLiteral("folders");
    static inline const QString tasksKey = QStringLiteral("tasks");
    static inline const QString uploadRecordsKey = QStringLiteral("upload_records");
    static inline const QString profileKey = QStringLiteral("profile");
    static inline const QString accountKey = QStringLiteral("account");
    // Only the first tasks and ledger entries of a list, in list order, are stored.
    static constexpr qsizetype maxTasks = 500;
    static constexpr qsizetype maxUploadRecords = 2000;
    static constexpr std::chrono::milliseconds defaultTaskSaveDelay{250};

    // A stored value that did not read whole; its bytes are kept under `copyKey`.
    struct Unreadable {
        QString key;
        QString copyKey;
        // A list: how many of its entries were read and are in use. None for a single record.
        std::optional<qsizetype> entriesKept;
        bool operator==(const Unreadable&) const = default;
    };
    // The key under which an unreadable value's bytes are kept.
    static QString unreadableKey(const QString& key);

    explicit LocalStore(Defaults& defaults = Defaults::standard(),
                        std::chrono::milliseconds taskSaveDelay = defaultTaskSaveDelay, QObject* parent = nullptr);
    ~LocalStore() override;

    QList<SyncFolder> loadFolders();
    // Includes a list saved but not yet written.
    QList<SyncTask> loadTasks();
    QList<LocalUploadRecord> loadUploadRecords();
    std::optional<SyncProfile> loadProfile();
    std::optional<SyncAccount> loadAccount();

    void saveFolders(const QList<SyncFolder>& folders);
    void saveTasks(const QList<SyncTask>& tasks);
    // Both hand the ledger to the defaults' writer thread, which encodes it and rewrites the file
    // while the caller goes on (no delay, unlike the tasks).
    void saveUploadRecords(const QList<LocalUploadRecord>& records);
    void saveUploadRecordsInBackground(const QList<LocalUploadRecord>& records);
    void saveProfile(const SyncProfile& profile);
    void saveAccount(const SyncAccount& account);
    // Sign-out: forgets account and profile (with any copies kept of them when unreadable);
    // folders, tasks and ledger stay.
    void removeAccountAndProfile();

    // Writes a task list waiting for its delay now and waits until the file holds it (and any
    // list still being written in the background).
    void flush();
    bool hasPendingTasks() const { return m_pendingTasks.has_value(); }

    // The damage found since the last call, each value once, in the order found.
    QList<Unreadable> takeUnreadable();

signals:
    // A value that did not read whole was found and its bytes newly kept aside.
    void unreadableFound();

private:
    template <class T>
    QList<T> loadList(const QString& key);
    template <class T>
    std::optional<T> loadRecord(const QString& key);
    // Before the first write of a key in this process: keeps a value that does not decode whole.
    void guardBeforeOverwrite(const QString& key);
    // Keeps the stored bytes aside and logs the damage; announces it when the copy is new.
    void keepUnreadable(const QString& key, std::optional<qsizetype> entriesKept);
    void writeTasksAtOnceFromNowOn();
    // Hands a waiting task list to the writer thread without waiting for it.
    void writeTasksInBackground();
    void write(const QString& key, const QByteArray& json);

    Defaults& m_defaults;
    QTimer m_taskTimer;
    std::chrono::milliseconds m_taskSaveDelay;
    // Runs from the first change not yet handed to the writer.
    QElapsedTimer m_pendingSince;
    std::optional<QList<SyncTask>> m_pendingTasks;
    bool m_writeTasksAtOnce = false;
    // Keys whose stored value has been looked at (and kept when unreadable) in this process.
    QSet<QString> m_inspected;
    QList<Unreadable> m_unreadable;
};

} // namespace quillmer
