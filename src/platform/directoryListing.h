#pragma once

#include <QList>
#include <QString>

#include <optional>

// One directory's immediate contents, read with one listing call and the entry types the
// listing gives; only symbolic links (and entries of a file system that gives no type) cost a
// status call each. Read `ownMountOnly`, only the directory's own file system is asked: an entry
// that is another file system's mount point, or a link that leads onto another mount, is listed
// by name without being looked at, so a share that stopped answering inside the directory holds
// up nothing.
namespace quillmer::DirectoryListing {

struct Entry {
    enum class Kind {
        // A directory in its own right (a link to a directory is not one).
        directory,
        // A regular file, directly or at the end of symbolic links.
        file,
        // Anything else: a dangling or looping link, a link to a directory, a device, a pipe.
        other,
    };
    QString name;
    Kind kind = Kind::other;
    bool symbolicLink = false;
    // Whether `name` turns back into the listed bytes (QFile::encodeName). A name that is not
    // valid in the file system's encoding (UTF-8) decodes with replacement characters, and no
    // path built from it reaches the entry.
    bool nameKeepsBytes = true;
    // Read `ownMountOnly`: the mount that holds the entry when it is not the directory's (a mount
    // point, or a link onto another mount); the entry was not looked at, so a link's kind is
    // `other`.
    QString otherMount;
};

// The entries in the order the file system gives them, "." and ".." left out; none when the
// directory cannot be opened.
enum class Reach { anyMount, ownMountOnly };
std::optional<QList<Entry>> read(const QString& directory, Reach reach = Reach::anyMount);

} // namespace quillmer::DirectoryListing
