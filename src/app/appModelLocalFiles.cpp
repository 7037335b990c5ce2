// What the local file browser asks of the model: rename and new folder with the tasks and
// ledger following the files, the listing of one directory, and the upload badges.
#include "app/appModel.h"

#include "app/coverPairing.h"
#include "app/localPaths.h"
#include "app/taskList.h"
#include "app/uploadLedger.h"
#include "app/videoWalk.h"
#include "base/text.h"
#include "node/poolTask.h"
#include "platform/directoryListing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace quillmer {

namespace {

// A name that stays inside its directory: not blank, no "/" (it would move the item elsewhere)
// and no NUL (it would cut the name short).
std::optional<QString> usableName(const QString& raw)
{
    const QString name = text::trimmed(raw);
    if (name.isEmpty() || name.contains(u'/') || name.contains(QChar(u'\0')))
        return std::nullopt;
    return name;
}

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString joined(const QString& directory, const QString& name)
{
    if (directory == u"/")
        return directory + name;
    return directory + u'/' + name;
}

QString lowerSuffix(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// A directory at or below `root` reached through no symbolic link on the way from the root (the
// root itself may be one): listing never leaves the folder through a link.
bool isDirectoryWithoutLinks(const QString& root, const QString& directory)
{
    const QString base = QDir::cleanPath(root);
    QString path = QDir::cleanPath(directory);
    while (path.size() > base.size()) {
        const QFileInfo step(path);
        if (step.isSymLink() || !step.isDir())
            return false;
        path = step.path();
    }
    return QFileInfo(directory).isDir();
}

LocalFileEntry::Kind kindOf(const QString& name, bool isDirectory)
{
    if (isDirectory)
        return LocalFileEntry::Kind::folder;
    if (VideoWalk::isVideoName(name))
        return LocalFileEntry::Kind::video;
    static const QSet<QString> imageKinds = {QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                             QStringLiteral("webp"), QStringLiteral("gif"),  QStringLiteral("heic")};
    if (imageKinds.contains(lowerSuffix(name)))
        return LocalFileEntry::Kind::image;
    return LocalFileEntry::Kind::other;
}

bool matchesFolder(const std::optional<QUuid>& wanted, const QUuid& folderId)
{
    return !wanted || *wanted == folderId;
}

} // namespace

QCoro::Task<std::optional<QString>> AppModel::renameLocalFile(QString path, QString newName)
{
    const std::weak_ptr<int> alive = m_alive;
    const std::optional<QString> name = usableName(newName);
    if (!name)
        co_return QStringLiteral("文件名无效");
    const QString destination = joined(parentOf(path), *name);
    // QFile::rename never replaces an existing item (it refuses, and renames without replacing
    // where the kernel can), unlike rename(2). The system's reason, or none when renamed.
    auto rename = [path, destination]() -> std::optional<QString> {
        QFile item(path);
        if (!item.rename(destination))
            return item.errorString();
        return std::nullopt;
    };
    const std::optional<QString> refused = co_await runOnPool(m_actionPool.get(), rename);
    if (alive.expired())
        co_return std::nullopt;
    if (refused)
        co_return QStringLiteral("无法重命名“") + QFileInfo(path).fileName() + QStringLiteral("”：")
            + *refused;

    // The renamed item and, for a directory, everything under it now live at new paths. A cover
    // renamed on its own keeps its old path in its task (the next scan pairs it again).
    m_tasks->edit([&](QList<SyncTask>& tasks) {
        for (SyncTask& t : tasks) {
            if (const std::optional<QString> moved = LocalPaths::rebased(t.localPath, path, destination)) {
                if (t.localPath == path)
                    t.fileName = *name;
                t.localPath = *moved;
            }
            if (t.coverLocalPath && *t.coverLocalPath != path) {
                if (const std::optional<QString> moved = LocalPaths::rebased(*t.coverLocalPath, path, destination))
                    t.coverLocalPath = moved;
            }
        }
    });
    m_ledger->edit([&](QList<LocalUploadRecord>& records) {
        for (LocalUploadRecord& r : records) {
            if (const std::optional<QString> moved = LocalPaths::rebased(r.localPath, path, destination)) {
                if (r.localPath == path)
                    r.fileName = *name;
                r.localPath = *moved;
                if (r.folderId)
                    r.id = UploadLedger::ledgerId(*r.folderId, r.localPath, r.sizeBytes, r.mtime);
            }
            if (r.coverLocalPath && *r.coverLocalPath != path) {
                if (const std::optional<QString> moved = LocalPaths::rebased(*r.coverLocalPath, path, destination))
                    r.coverLocalPath = moved;
            }
        }
    });
    emit uploadRecordsChanged();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AppModel::createSubfolder(SyncFolder folder, QString relativePath, QString name)
{
    const std::weak_ptr<int> alive = m_alive;
    const std::optional<QString> usable = usableName(name);
    if (!usable)
        co_return QStringLiteral("名称无效");
    // What stopped it on the disk: the folder not found, the directory not found, or the
    // system's reason for refusing the new directory.
    struct Made {
        enum class Refusal { none, noFolder, noDirectory, refused };
        Refusal refusal = Refusal::none;
        QString reason;
    };
    auto make = [folder, relativePath, usable] {
        const std::optional<QString> root = resolveFolderURL(folder);
        if (!root)
            return Made{.refusal = Made::Refusal::noFolder, .reason = {}};
        const std::optional<QString> parent = LocalPaths::below(*root, relativePath);
        if (!parent)
            return Made{.refusal = Made::Refusal::noDirectory, .reason = {}};
        const QString target = joined(*parent, *usable);
        if (::mkdir(QFile::encodeName(target).constData(), 0777) != 0)
            return Made{.refusal = Made::Refusal::refused, .reason = qt_error_string(errno)};
        return Made{};
    };
    const Made made = co_await runOnPool(m_actionPool.get(), make);
    if (alive.expired())
        co_return std::nullopt;
    switch (made.refusal) {
    case Made::Refusal::none:
        co_return std::nullopt;
    case Made::Refusal::noFolder:
        co_return QStringLiteral("无法访问文件夹");
    case Made::Refusal::noDirectory:
        co_return QStringLiteral("目录不存在：") + relativePath;
    case Made::Refusal::refused:
        break;
    }
    co_return QStringLiteral("无法新建文件夹“") + *usable + QStringLiteral("”：") + made.reason;
}

LocalListing AppModel::listLocalEntries(const SyncFolder& folder, const QString& relativePath)
{
    LocalListing listing;
    const std::optional<QString> root = resolveFolderURL(folder);
    if (!root) {
        listing.error = QStringLiteral("无法访问文件夹（路径不存在或书签失效，请重新添加）");
        return listing;
    }
    const std::optional<QString> directory = LocalPaths::below(*root, relativePath);
    if (!directory || !isDirectoryWithoutLinks(*root, *directory)) {
        listing.error = QStringLiteral("目录不存在：") + relativePath;
        return listing;
    }
    const std::optional<QList<DirectoryListing::Entry>> read =
        DirectoryListing::read(*directory, DirectoryListing::Reach::ownMountOnly);
    if (!read) {
        listing.error = QStringLiteral("无法读取目录内容");
        return listing;
    }

    // Every video of the directory (hidden ones too) counts for the pairing; the directory's
    // images are the pairing's candidates.
    QList<QFileInfo> infos;
    infos.reserve(read->size());
    qsizetype videos = 0;
    QStringList images;
    for (const DirectoryListing::Entry& entry : *read) {
        const QFileInfo info(joined(*directory, entry.name));
        infos.append(info);
        if (entry.kind != DirectoryListing::Entry::Kind::directory && VideoWalk::isVideoName(entry.name))
            ++videos;
        if (entry.kind == DirectoryListing::Entry::Kind::file && !entry.name.startsWith(u'.')
            && CoverPairing::imageExts().contains(lowerSuffix(entry.name)))
            images.append(entry.name);
    }
    QString pairingDirectory = QFileInfo(*directory).canonicalFilePath();
    if (pairingDirectory.isEmpty())
        pairingDirectory = *directory;

    for (qsizetype i = 0; i < read->size(); ++i) {
        const QString& name = read->at(i).name;
        if (name.startsWith(u'.'))
            continue;
        const QFileInfo& info = infos[i];
        const DirectoryListing::Entry& item = read->at(i);
        LocalFileEntry entry;
        entry.name = name;
        entry.path = info.filePath();
        entry.relativePath = relativePath.isEmpty() ? name : relativePath + u'/' + name;
        // The item's own kind: a link to a directory is no directory of this folder.
        entry.isDirectory = item.kind == DirectoryListing::Entry::Kind::directory;
        if (!item.otherMount.isEmpty()) {
            // Not looked at here: asking another file system could hold up the whole listing.
            entry.elsewhere = true;
            entry.kind = kindOf(name, entry.isDirectory);
        } else {
            entry.sizeBytes = item.kind == DirectoryListing::Entry::Kind::file ? info.size() : 0;
            const QDateTime modified = info.lastModified();
            if (modified.isValid())
                entry.modifiedAt = modified;
            // A link that does not end at a regular file (a directory, nothing) is neither a
            // video nor an image, whatever its name.
            entry.kind = item.symbolicLink && item.kind != DirectoryListing::Entry::Kind::file
                ? LocalFileEntry::Kind::other
                : kindOf(name, entry.isDirectory);
        }
        if (entry.kind == LocalFileEntry::Kind::video) {
            if (const std::optional<QString> cover = CoverPairing::choose(pairingDirectory, name, images, videos)) {
                entry.pairedCoverPath = cover;
                entry.pairedCoverName = QFileInfo(*cover).fileName();
            }
        }
        listing.entries.append(entry);
    }
    return listing;
}

LocalFileEntry AppModel::lookAtElsewhere(LocalFileEntry entry)
{
    // Through its links to what they end at.
    const QFileInfo info(entry.path);
    entry.notAnswering = false;
    entry.sizeBytes = 0;
    entry.modifiedAt.reset();
    if (info.exists()) {
        const QDateTime modified = info.lastModified();
        if (modified.isValid())
            entry.modifiedAt = modified;
    }
    if (entry.isDirectory)
        return entry;
    if (info.isFile()) {
        entry.sizeBytes = info.size();
        entry.kind = kindOf(entry.name, false);
    } else {
        entry.kind = LocalFileEntry::Kind::other;
    }
    return entry;
}

std::optional<SyncTask> AppModel::localUploadTask(const QString& path, const std::optional<QUuid>& folderId) const
{
    for (const SyncTask& t : m_tasks->all()) {
        if (t.localPath == path && matchesFolder(folderId, t.folderId))
            return t;
    }
    return std::nullopt;
}

LocalUploadBadge AppModel::localUploadBadge(const QString& path, const std::optional<QUuid>& folderId) const
{
    for (const SyncTask& t : m_tasks->all()) {
        if (t.localPath != path || !matchesFolder(folderId, t.folderId))
            continue;
        switch (t.status) {
        case SyncTaskStatus::failed:
            return LocalUploadBadge::failed;
        case SyncTaskStatus::uploading:
        case SyncTaskStatus::hashing:
        case SyncTaskStatus::verifying:
        case SyncTaskStatus::finalizing:
            return LocalUploadBadge::uploading;
        case SyncTaskStatus::waiting:
        case SyncTaskStatus::paused:
            return LocalUploadBadge::queued;
        case SyncTaskStatus::success:
        case SyncTaskStatus::skipped:
            return LocalUploadBadge::done;
        }
    }
    for (const LocalUploadRecord& r : m_ledger->records()) {
        if (r.localPath == path && (!folderId || r.folderId == folderId))
            return LocalUploadBadge::ledger;
    }
    return LocalUploadBadge::none;
}

QStringList AppModel::localVideoPaths(const QString& path) const
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    if (info.isDir())
        return VideoWalk::collect(path).videos;
    return VideoWalk::isVideoName(info.fileName()) ? QStringList{path} : QStringList{};
}

} // namespace quillmer
