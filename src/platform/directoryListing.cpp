/*
 * Lists a directory in one readdir() pass, settling each entry's kind by the mount table, then the
 * listed type, then a status call where those do not suffice. With ownMountOnly the mount checks
 * come before any status call on an entry, since that call could hang on a mount that does not
 * answer. The status calls take names relative to the open directory's descriptor, so closedir()
 * has to come after the loop.
 */
#include "platform/directoryListing.h"

#include "platform/mountPath.h"
#include "platform/mountTable.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>

#include <algorithm>
#include <utility>

namespace quillmer::DirectoryListing {

namespace {

// The kind of an entry whose listing type says nothing definite: the link (or entry) resolved.
Entry::Kind resolvedKind(int dirFd, const char* name)
{
    struct stat st {};
    if (::fstatat(dirFd, name, &st, 0) != 0)
        return Entry::Kind::other;
    return S_ISREG(st.st_mode) ? Entry::Kind::file : Entry::Kind::other;
}

QString joined(const QString& directory, const QString& name)
{
    // The root already ends in a slash: "/" and "usr" give "/usr", not "//usr", as read() compares
    // the result with mount points as text.
    if (directory.endsWith(u'/'))
        return directory + name;
    return directory + u'/' + name;
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

} // namespace

std::optional<QList<Entry>> read(const QString& directory, Reach reach)
{
    const QByteArray path = QFile::encodeName(directory);
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return std::nullopt;
    const int fd = ::dirfd(dir);
    // The directory's own file system, when it is the only one to ask.
    const bool ownMountOnly = reach == Reach::ownMountOnly;
    QString here = directory;
    if (ownMountOnly) {
        // Links in the directory's own path are resolved so that entry paths can match mount
        // points. If realpath() fails, the path stays as given, and free() accepts the null.
        char* real = ::realpath(path.constData(), nullptr);
        if (real)
            here = QFile::decodeName(real);
        ::free(real);
    }
    const QString mount = ownMountOnly ? MountTable::mountPointOf(here) : QString();
    QList<Entry> entries;
    while (const dirent* d = ::readdir(dir)) {
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        Entry entry;
        const QByteArrayView bytes(name);
        if (isAscii(bytes)) {
            // Most names: every encoding the file system may use reads them the same way.
            entry.name = QString::fromLatin1(bytes);
        } else {
            entry.name = QFile::decodeName(bytes.toByteArray());
            entry.nameKeepsBytes = QFile::encodeName(entry.name) == bytes;
        }
        unsigned char type = d->d_type;
        const QString entryPath = ownMountOnly ? joined(here, entry.name) : QString();
        // With a share mounted at /home/nas, the entry "nas" is its own mount point and matches. A
        // name that lost bytes is not tested, as its path would name something else.
        if (ownMountOnly && entry.nameKeepsBytes && MountTable::mountPointOf(entryPath) == entryPath) {
            // Another file system mounted here: a directory, whatever it holds.
            entry.kind = Entry::Kind::directory;
            entry.otherMount = entryPath;
            entries.append(std::move(entry));
            continue;
        }
        if (type == DT_UNKNOWN) {
            struct stat st {};
            // Links are not followed, so they still reach the DT_LNK case. DT_FIFO stands for all
            // remaining types, and a failed call leaves DT_UNKNOWN; both end as other.
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(st.st_mode) ? DT_DIR
                    : S_ISREG(st.st_mode)  ? DT_REG
                    : S_ISLNK(st.st_mode)  ? DT_LNK
                                           : DT_FIFO;
        }
        switch (type) {
        case DT_DIR:
            entry.kind = Entry::Kind::directory;
            break;
        case DT_REG:
            entry.kind = Entry::Kind::file;
            break;
        case DT_LNK: {
            entry.symbolicLink = true;
            // For anyMount the step is built as done, so the link is resolved at once; otherwise
            // follow() decides whether the status call may run.
            const MountPath::Step target =
                ownMountOnly ? MountPath::follow(entryPath, mount) : MountPath::Step{entryPath, mount, true};
            if (target.done)
                entry.kind = resolvedKind(fd, name);
            else
                entry.otherMount = target.mount;
            break;
        }
        default:
            entry.kind = Entry::Kind::other;
        }
        entries.append(std::move(entry));
    }
    ::closedir(dir);
    return entries;
}

} // namespace quillmer::DirectoryListing
