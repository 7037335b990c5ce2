#pragma once

#include <QString>

// Where the bytes of a path lie: the mount its symbolic links lead to, found by reading the
// links one file system at a time. Reading a link asks the file system that holds it, so each
// step touches only the mount it is told it may touch; where the path leads onto another mount,
// the walk stops there and says which, and the caller goes on where that mount may be asked (or
// not at all, when it is known not to answer).
namespace quillmer::MountPath {

struct Step {
    // The path with the links read so far replaced by their targets, made absolute and clean.
    QString path;
    // The mount to ask next (`done` false), or the mount that holds the path (`done` true).
    QString mount;
    // Every link of the path was read: `mount` holds its bytes.
    bool done = false;
    // The links read so far, on every mount: a loop through two mounts ends at the same bound as
    // one on a single mount.
    int links = 0;
};

// The mount that must be asked first to follow `path` (from its text alone; nothing touched).
QString firstMount(const QString& path);

// Follows the links of `path` while they stay on `mount` (which the caller may ask): mount
// points and their parents are taken as the directories they are, every other component is
// looked at (lstat) and a link is replaced by its target. Stops at the first component that lies
// on another mount. A component that cannot be looked at (missing, no permission) ends the walk:
// the path is taken as it stands, on `mount`. At most 40 links are followed in all, `links`
// of them already read on the way to `path`; past that the path is taken as it stands.
Step follow(const QString& path, const QString& mount, int links = 0);

} // namespace quillmer::MountPath
