#pragma once

#include "model/localUploadRecord.h"
#include "model/syncFolder.h"
#include "model/syncProfile.h"
#include "model/syncTask.h"

#include <QDateTime>
#include <QList>
#include <QUuid>

#include <functional>
#include <optional>

namespace quillmer {

class LocalStore;

// The list of finished uploads, newest first, that lets a rescan recognise a delivered file. It
// is saved after every change (the store keeps the first 2000 records; memory keeps all).
class UploadLedger {
public:
    UploadLedger(LocalStore& store, QList<LocalUploadRecord> records)
        : m_store(store)
        , m_records(std::move(records))
    {
    }

    const QList<LocalUploadRecord>& records() const { return m_records; }

    // "<folder uuid, lower case>|<path>|<size>|<whole seconds of the mtime, or 0>".
    static QString ledgerId(const QUuid& folderId, const QString& path, qint64 size, std::optional<double> mtime);

    // The record of this file: by ledger id first, else one of the same folder and path with the
    // same size (and the same mtime when both know it).
    std::optional<LocalUploadRecord> matching(const QUuid& folderId, const QString& path, qint64 size,
                                              std::optional<double> mtime) const;

    // What the ledger says about a finished task. `effective` is the folder's effective profile,
    // `current` the account's profile.
    static LocalUploadRecord recordFor(const SyncTask& task, const SyncFolder* folder,
                                       const std::optional<SyncProfile>& effective,
                                       const std::optional<SyncProfile>& current, const QDateTime& now);

    // Replaces every record of the same id, and of the same folder and path, by `record` at the
    // front.
    void put(const LocalUploadRecord& record);
    // Changes the first record with the ledger id in place and saves; false (nothing saved) when
    // there is none.
    bool change(const QString& id, const std::function<void(LocalUploadRecord&)>& change);
    // The first record of this folder with exactly this path.
    const LocalUploadRecord* findFile(const QUuid& folderId, const QString& path) const;
    // Forgets every record of the path in that folder (or, without a folder, the records that
    // have none). Saves also when nothing was removed, on the defaults' writer thread as edit()
    // does: a user's queueing never waits for the disk.
    void clear(const QString& path, const std::optional<QUuid>& folderId);
    // Changes the records as a whole and saves them once, on the defaults' writer thread: a batch
    // of many records never waits for the disk.
    void edit(const std::function<void(QList<LocalUploadRecord>&)>& change);

private:
    LocalStore& m_store;
    QList<LocalUploadRecord> m_records;
};

} // namespace quillmer
